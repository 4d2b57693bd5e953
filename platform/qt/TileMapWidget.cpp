// The widget's life and state: its children, the map's geometry and foot, the tooltip and
// the place search. Painting and input have files of their own.

#include "platform/qt/TileMapWidget.h"

#include "platform/MapGeography.h"
#include "platform/qt/QtMapCanvas.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>
#include <QToolTip>

#include <algorithm>
#include <functional>

namespace platform {
namespace {

// The search field over the map: Enter takes the first match rather than starting a fetch,
// Escape empties it.
class PlaceSearchEdit : public QLineEdit {
public:
    PlaceSearchEdit(QWidget* parent, std::function<void()> choose)
        : QLineEdit(parent), m_choose(std::move(choose)) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_choose();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Escape && !text().isEmpty()) {
            clear();
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    std::function<void()> m_choose;
};

} // namespace

TileMapWidget::TileMapWidget(TileMapControl& control, QWidget* parent)
    : QWidget(parent), m_control(control) {
    setMouseTracking(false);
    // Reached with Tab and by a click, so the arrows and +/- work at once.
    setFocusPolicy(Qt::StrongFocus);
    // A right click over the map is nobody's: never the window's menu, whose Close ends the
    // program.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    setAccessibleName(QStringLiteral("Tile map"));
    setAccessibleDescription(HowToText());

    m_search = new PlaceSearchEdit(this, [this] { ChoosePlace(0); });
    m_search->setPlaceholderText(QStringLiteral("Find a place"));
    m_search->setClearButtonEnabled(true);
    m_search->setCursor(Qt::IBeamCursor);
    m_matchModel = new QStringListModel(this);
    m_completer = new QCompleter(m_matchModel, this);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setWidget(m_search);
    connect(m_search, &QLineEdit::textEdited, this,
            [this](const QString& text) { FindPlaces(text); });
    connect(m_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            [this](const QModelIndex& index) { ChoosePlace(index.row()); });

    m_pictures = new QCheckBox(QStringLiteral("Hillshade of the tiles on disk"), this);
    m_pictures->setChecked(m_control.ImagesShown());
    connect(m_pictures, &QCheckBox::toggled, this, [this](bool shown) {
        m_control.UserShowedImages(shown);
        update();
    });
    m_layout.reset(); // laid out again with the check box's own height
}

const MapLayout& TileMapWidget::Layout() const {
    if (!m_layout || m_layoutSize != size()) {
        const double boxHeight =
            m_pictures ? m_pictures->sizeHint().height() : QFontMetrics(font()).height();
        m_layout = LayOutMap(width(), height(), boxHeight, QtMapTextMetrics(font()));
        m_layoutSize = size();
    }
    return *m_layout;
}

MapProjection TileMapWidget::Projection() const {
    return MapProjection{Layout().area, m_control.View()};
}

QRect TileMapWidget::MapArea() const {
    const PixelRect& area = Layout().area;
    return QRect(static_cast<int>(area.left), static_cast<int>(area.top),
                 static_cast<int>(area.width), static_cast<int>(area.height));
}

QString TileMapWidget::HowToText() {
    const std::string_view text = MapHowToText();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

double TileMapWidget::Scale() const {
    return Projection().Scale();
}

QPointF TileMapWidget::ToWidget(double lon, double lat) const {
    const PixelPoint point = Projection().ToPixels(lon, lat);
    return QPointF(point.x, point.y);
}

QPointF TileMapWidget::ToGeo(QPointF point) const {
    const auto [lon, lat] = Projection().ToGeo({point.x(), point.y()});
    return QPointF(lon, lat);
}

QString TileMapWidget::ToolTipAt(QPoint point) const {
    if (!MapArea().contains(point))
        return {};
    const QPointF geo = ToGeo(point);
    for (const MapCell& cell : m_control.Cells())
        if (geo.x() >= cell.lon && geo.x() < cell.lon + cell.size && geo.y() >= cell.lat &&
            geo.y() < cell.lat + cell.size)
            return QString::fromStdString(CellTooltip(cell));
    return {};
}

void TileMapWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRect area = MapArea();
    const int fieldWidth = std::min(area.width() - 8, 16 * fontMetrics().averageCharWidth() + 24);
    m_search->setGeometry(area.left() + 4, area.top() + 4, std::max(40, fieldWidth),
                          m_search->sizeHint().height());
    const PixelRect& pictures = Layout().foot.pictures;
    m_pictures->setGeometry(static_cast<int>(pictures.left), static_cast<int>(pictures.top),
                            static_cast<int>(pictures.width), static_cast<int>(pictures.height));
}

bool TileMapWidget::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = ToolTipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

void TileMapWidget::FindPlaces(const QString& text) {
    const PlaceNames& places = MapPlaceNames();
    m_matches = places.Find(text.toStdString(), 12);
    QStringList labels;
    for (const Place* place : m_matches)
        labels << QString::fromStdString(places.Label(*place));
    m_matchModel->setStringList(labels);
    if (labels.isEmpty())
        m_completer->popup()->hide();
    else
        m_completer->complete();
}

QStringList TileMapWidget::PlaceMatches() const {
    return m_matchModel->stringList();
}

void TileMapWidget::ChoosePlace(int match) {
    if (match < 0 || static_cast<std::size_t>(match) >= m_matches.size())
        return;
    const Place place = *m_matches[static_cast<std::size_t>(match)];
    m_completer->popup()->hide();
    m_control.UserChosePlace(BoxAroundPlace(place), place.lat, place.lon);
    update();
}

} // namespace platform