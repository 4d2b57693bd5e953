// The map's painting: the scene of the moment, drawn with QPainter.

#include "platform/qt/TileMapWidget.h"

#include "platform/qt/QtMapCanvas.h"

#include <QLineEdit>
#include <QPainter>

namespace platform {
namespace {

Colour ToColour(const QColor& colour) {
    return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
            static_cast<std::uint8_t>(colour.blue()), static_cast<std::uint8_t>(colour.alpha())};
}

} // namespace

void TileMapWidget::paintEvent(QPaintEvent*) {
    const QRect search = m_search->geometry();
    std::optional<GeoBox> drawing;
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
        .keepClear = {{static_cast<double>(search.x()), static_cast<double>(search.y()),
                       static_cast<double>(search.width()), static_cast<double>(search.height())}},
        .drawing = drawing,
    };
    const QtMapTextMetrics metrics(font());
    QPainter painter(this);
    QtMapCanvas canvas(painter, metrics);
    DrawScene(BuildMapScene(input, metrics), canvas);
}

} // namespace platform
