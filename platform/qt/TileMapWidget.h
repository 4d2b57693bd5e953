#pragma once
// The Qt face of a TileMapControl: it draws the scene platform/MapScene.h decides (the globe,
// the tiles' cells, the box, labels, the legend) with QPainter. A left drag draws a
// new box snapped to whole degrees; a middle drag, Space with a left drag or the arrow keys
// pan; the wheel and +/- zoom. A search field over the map finds a place (or the nearest name
// to a misspelling), marks it and proposes the box of tiles round it.

#include "platform/MapScene.h"
#include "platform/TileMap.h"

#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QCompleter;
class QLineEdit;
class QStandardItemModel;
class QToolButton;

namespace platform {

struct Place;

class TileMapWidget : public QWidget {
public:
    TileMapWidget(TileMapControl& control, QWidget* parent);

    // Where a point of the globe lies in the widget, and back.
    QPointF ToWidget(double lon, double lat) const;
    QPointF ToGeo(QPointF point) const; // x = longitude, y = latitude
    // The tooltip for that point: the cell's code, state and reason; empty off the cells.
    QString ToolTipAt(QPoint point) const;
    // The part of the widget the map is drawn in; the legend and the line that says how to use
    // the map lie below it.
    QRect MapArea() const;
    static QString HowToText();

    // The place search: its field, the places its text matches, and choosing one of them.
    QLineEdit* PlaceSearch() const { return m_search; }
    // The check box that shows or hides the pictures of the fetched tiles.
    QCheckBox* PicturesBox() const { return m_pictures; }
    // The buttons over the map's top right corner: the box, the whole world.
    QToolButton* ZoomToBoxButton() const { return m_zoomToBox; }
    QToolButton* WholeWorldButton() const { return m_wholeWorld; }
    // What the legend strip says of the point under the pointer; empty off the map.
    QString PointerCoordinates() const;
    QStringList PlaceMatches() const;
    QString PlaceMatchToolTip(int row) const;
    int PlaceListWidth() const;
    void ChoosePlace(int match);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    double Scale() const; // pixels per degree
    // Where the map and its legend lie at the present size, laid out once per size and font:
    // the map's geometry asks for it at every point it converts.
    const MapLayout& Layout() const;
    MapProjection Projection() const;
    mutable std::optional<MapLayout> m_layout;
    mutable QSize m_layoutSize;

    void ZoomBy(double factor, QPointF about);
    void PanByPixels(QPointF delta);
    void FindPlaces(const QString& text);

    TileMapControl& m_control;
    enum class Drag { None, Pan, Box } m_drag = Drag::None;
    QPointF m_dragStart;
    QPointF m_dragNow;
    MapView m_viewAtStart;
    bool m_spaceHeld = false;
    std::optional<QPointF> m_pointer; // over the map, in the widget's pixels

    QLineEdit* m_search = nullptr;
    QCheckBox* m_pictures = nullptr;
    QToolButton* m_zoomToBox = nullptr;
    QToolButton* m_wholeWorld = nullptr;
    void ZoomToBox();
    void ShowWholeWorld();
    // The search field, the buttons over the map and the check box under it, for the size.
    void PlaceChildren();
    QCompleter* m_completer = nullptr;
    QStandardItemModel* m_matchModel = nullptr;
    std::vector<const Place*> m_matches;
};

} // namespace platform
