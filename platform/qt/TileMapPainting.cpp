// The map's painting: the scene of the moment, drawn with QPainter.

#include "platform/qt/TileMapWidget.h"

#include "platform/qt/QtMapCanvas.h"

#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace platform {
namespace {

Colour ToColour(const QColor& colour) {
    return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
            static_cast<std::uint8_t>(colour.blue()), static_cast<std::uint8_t>(colour.alpha())};
}

} // namespace

// The moment's state is gathered into one input, turned into a scene and only then drawn, so
// changes of state elsewhere need no more than update().
void TileMapWidget::paintEvent(QPaintEvent*) {
    // A child's geometry is in this widget's pixels, the same ones the layout uses, so it goes
    // over unconverted.
    const auto clearOf = [](const QWidget* child) {
        const QRect r = child->geometry();
        return PixelRect{static_cast<double>(r.x()), static_cast<double>(r.y()),
                         static_cast<double>(r.width()), static_cast<double>(r.height())};
    };
    std::optional<std::pair<double, double>> pointer;
    // The pointer may also be over the legend strip, where it has no place on the globe; the scene
    // then gets none.
    if (m_pointer && MapArea().contains(m_pointer->toPoint())) {
        const QPointF geo = ToGeo(*m_pointer);
        pointer = std::pair(geo.x(), geo.y());
    }
    std::optional<GeoBox> drawing;
    // ToGeo gives longitude in x, and the snapping takes latitude first, hence y before x.
    if (m_drag == Drag::Box) {
        const QPointF a = ToGeo(m_dragStart), b = ToGeo(m_dragNow);
        drawing = SnapToWholeDegrees(a.y(), a.x(), b.y(), b.x());
    }
    const MapSceneInput input{
        .control = m_control,
        .layout = Layout(),
        .window = ToColour(palette().color(QPalette::Window)),
        .windowText = ToColour(palette().color(QPalette::WindowText)),
        .frame = ToColour(palette().color(hasFocus() ? QPalette::Highlight : QPalette::Mid)),
        .frameWidth = hasFocus() ? 2.0 : 1.0,
        .keepClear = {clearOf(m_search), clearOf(m_zoomToBox), clearOf(m_wholeWorld)},
        .drawing = drawing,
        .pointer = pointer,
    };
    // One set of metrics measures the scene and serves the canvas, so text is drawn at the size it
    // was laid out for.
    const QtMapTextMetrics metrics(font());
    QPainter painter(this);
    QtMapCanvas canvas(painter, metrics);
    DrawScene(BuildMapScene(input, metrics), canvas);
}

} // namespace platform
