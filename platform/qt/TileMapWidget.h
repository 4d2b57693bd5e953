#pragma once
// The Qt face of a TileMapControl: land outlines, graticule, box, cells and legend, painted in
// plate carree from the control's view. Wheel zooms about the pointer, a left drag pans, a
// right drag or a Shift+left drag draws a new box snapped to whole degrees.

#include "platform/TileMap.h"

#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>

namespace platform {

class TileMapWidget : public QWidget {
public:
    TileMapWidget(TileMapControl& control, QWidget* parent);

    // Where a point of the globe lies in the widget, and back.
    QPointF ToWidget(double lon, double lat) const;
    QPointF ToGeo(QPointF point) const; // x = longitude, y = latitude
    // The tooltip for that point: the cell's code, state and reason; empty off the cells.
    QString ToolTipAt(QPoint point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double Scale() const; // pixels per degree
    void PaintGraticule(class QPainter& painter) const;
    void PaintLegend(class QPainter& painter) const;

    TileMapControl& m_control;
    enum class Drag { None, Pan, Box } m_drag = Drag::None;
    QPointF m_dragStart;
    QPointF m_dragNow;
    MapView m_viewAtStart;
};

} // namespace platform
