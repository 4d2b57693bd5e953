#include "platform/qt/TileMapWidget.h"

#include <QFile>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

QColor ToQColor(Rgb rgb) {
    return QColor(rgb.red, rgb.green, rgb.blue);
}

// The land outlines of the resource, as one path in degrees (x = longitude, y = latitude),
// read once. A resource that is missing leaves the map without land rather than failing.
const QPainterPath& LandPath() {
    static const QPainterPath path = [] {
        QPainterPath land;
        QFile file(QStringLiteral(":/kestrune/land"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return land;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            QPolygonF ring;
            for (const QByteArray& pair : line.split(' ')) {
                const int comma = pair.indexOf(',');
                if (comma < 0)
                    continue;
                bool lonOk = false, latOk = false;
                const double lon = pair.left(comma).toDouble(&lonOk);
                const double lat = pair.mid(comma + 1).toDouble(&latOk);
                if (lonOk && latOk)
                    ring << QPointF(lon, lat);
            }
            if (ring.size() >= 3)
                land.addPolygon(ring);
        }
        land.setFillRule(Qt::WindingFill);
        return land;
    }();
    return path;
}

// A graticule step that leaves a few lines across the view.
double GraticuleStep(double spanDegrees) {
    for (double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0})
        if (spanDegrees / step <= 8)
            return step;
    return 30.0;
}

} // namespace

TileMapWidget::TileMapWidget(TileMapControl& control, QWidget* parent)
    : QWidget(parent), m_control(control) {
    setMouseTracking(false);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

double TileMapWidget::Scale() const {
    return std::max(1, std::min(width(), height())) / m_control.View().span;
}

QPointF TileMapWidget::ToWidget(double lon, double lat) const {
    const MapView& view = m_control.View();
    const double scale = Scale();
    return QPointF(width() / 2.0 + (lon - view.centerLon) * scale,
                   height() / 2.0 - (lat - view.centerLat) * scale);
}

QPointF TileMapWidget::ToGeo(QPointF point) const {
    const MapView& view = m_control.View();
    const double scale = Scale();
    return QPointF(view.centerLon + (point.x() - width() / 2.0) / scale,
                   view.centerLat - (point.y() - height() / 2.0) / scale);
}

QString TileMapWidget::ToolTipAt(QPoint point) const {
    const QPointF geo = ToGeo(point);
    for (const MapCell& cell : m_control.Cells())
        if (geo.x() >= cell.lon && geo.x() < cell.lon + cell.size && geo.y() >= cell.lat &&
            geo.y() < cell.lat + cell.size)
            return QString::fromStdString(CellTooltip(cell));
    return {};
}

void TileMapWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(214, 230, 245)); // sea
    const MapView& view = m_control.View();
    const double scale = Scale();
    QTransform toWidget;
    toWidget.translate(width() / 2.0, height() / 2.0);
    toWidget.scale(scale, -scale);
    toWidget.translate(-view.centerLon, -view.centerLat);

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(150, 140, 110), 0)); // cosmetic: one pixel at any zoom
    painter.setBrush(QColor(245, 240, 220));
    // Again a world to the east and to the west: a view across the antimeridian, and the parts
    // of rings that run past it, show land on both sides.
    for (double shift : {-360.0, 0.0, 360.0}) {
        QTransform shifted = toWidget;
        shifted.translate(shift, 0);
        painter.setTransform(shifted);
        painter.drawPath(LandPath());
    }
    painter.resetTransform();
    PaintGraticule(painter);

    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const MapCell& cell : m_control.Cells()) {
        const QRectF area = QRectF(ToWidget(cell.lon, cell.lat + cell.size),
                                   ToWidget(cell.lon + cell.size, cell.lat))
                                .normalized();
        QColor fill = ToQColor(CellColour(cell.state));
        fill.setAlpha(215); // the coast still shows through
        if (cell.state == CellState::Downloading) {
            // The part that has arrived fills from the bottom up; the rest shows as planned.
            QColor rest = ToQColor(CellColour(CellState::Planned));
            rest.setAlpha(215);
            painter.fillRect(area, rest);
            QRectF done = area;
            done.setTop(area.bottom() - area.height() * cell.fraction);
            painter.fillRect(done, fill);
        } else {
            painter.fillRect(area, fill);
        }
        painter.setPen(QPen(QColor(90, 90, 90), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(area);
    }

    // An area read from a file, over the cells and under the box of its envelope.
    painter.setPen(QPen(QColor(0, 90, 200), 2));
    painter.setBrush(Qt::NoBrush);
    for (const MapRing& ring : m_control.Outline()) {
        QPolygonF polygon;
        for (const auto& [lon, lat] : ring)
            polygon << ToWidget(lon, lat);
        painter.drawPolygon(polygon);
    }
    if (const auto& box = m_control.Box()) {
        painter.setPen(QPen(QColor(200, 0, 0), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(
            QRectF(ToWidget(box->west, box->north), ToWidget(box->east, box->south)).normalized());
    }
    if (m_drag == Drag::Box) {
        const QPointF a = ToGeo(m_dragStart), b = ToGeo(m_dragNow);
        const GeoBox snapped = SnapToWholeDegrees(a.y(), a.x(), b.y(), b.x());
        painter.setPen(QPen(QColor(200, 0, 0), 1, Qt::DashLine));
        painter.drawRect(
            QRectF(ToWidget(snapped.west, snapped.north), ToWidget(snapped.east, snapped.south))
                .normalized());
    }
    PaintLegend(painter);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TileMapWidget::PaintGraticule(QPainter& painter) const {
    const QPointF topLeft = ToGeo(QPointF(0, 0));
    const QPointF bottomRight = ToGeo(QPointF(width(), height()));
    const double step = GraticuleStep(std::max(bottomRight.x() - topLeft.x(), 1.0));
    painter.setPen(QPen(QColor(120, 140, 170, 120), 1));
    QFont small = font();
    small.setPointSizeF(std::max(6.0, font().pointSizeF() - 1));
    painter.setFont(small);
    const double west = std::max(-180.0, std::floor(topLeft.x() / step) * step);
    const double east = std::min(180.0, bottomRight.x());
    for (double lon = west; lon <= east; lon += step) {
        const double x = ToWidget(lon, 0).x();
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
        painter.drawText(QPointF(x + 2, 10), QString::number(lon));
    }
    const double south = std::max(-90.0, std::floor(bottomRight.y() / step) * step);
    const double north = std::min(90.0, topLeft.y());
    for (double lat = south; lat <= north; lat += step) {
        const double y = ToWidget(0, lat).y();
        painter.drawLine(QPointF(0, y), QPointF(width(), y));
        painter.drawText(QPointF(2, y - 2), QString::number(lat));
    }
}

void TileMapWidget::PaintLegend(QPainter& painter) const {
    const QFontMetrics metrics(painter.font());
    const int line = metrics.height();
    int textWidth = 0;
    for (CellState state : kAllCellStates)
        textWidth = std::max(
            textWidth, metrics.horizontalAdvance(QString::fromUtf8(CellStateText(state).data())));
    const int rows = static_cast<int>(std::size(kAllCellStates));
    const QRect frame(4, height() - 4 - rows * line - 6, textWidth + line + 12, rows * line + 6);
    painter.setPen(QPen(QColor(120, 120, 120), 1));
    painter.setBrush(QColor(255, 255, 255, 220));
    painter.drawRect(frame);
    int y = frame.top() + 3;
    painter.setBrush(Qt::NoBrush); // the swatches' outlines must not paint over them
    for (CellState state : kAllCellStates) {
        const QRect swatch(frame.left() + 4, y + 2, line - 4, line - 4);
        painter.fillRect(swatch, ToQColor(CellColour(state)));
        painter.setPen(QColor(60, 60, 60));
        painter.drawRect(swatch);
        painter.drawText(QPoint(swatch.right() + 6, y + metrics.ascent()),
                         QString::fromUtf8(CellStateText(state).data()));
        y += line;
    }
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

void TileMapWidget::wheelEvent(QWheelEvent* event) {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    // The point under the pointer stays where it is.
    const QPointF pointer = event->position();
    const QPointF before = ToGeo(pointer);
    MapView view = m_control.View();
    view.span = std::clamp(view.span / std::pow(1.25, steps), 0.5, 360.0);
    m_control.UserMovedView(view);
    const QPointF after = ToGeo(pointer);
    view.centerLon += before.x() - after.x();
    view.centerLat += before.y() - after.y();
    m_control.UserMovedView(view);
    update();
    event->accept();
}

void TileMapWidget::mousePressEvent(QMouseEvent* event) {
    const bool drawBox =
        event->button() == Qt::RightButton ||
        (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
    if (drawBox && m_control.IsWindowEnabled())
        m_drag = Drag::Box;
    else if (event->button() == Qt::LeftButton)
        m_drag = Drag::Pan;
    else
        return;
    m_dragStart = m_dragNow = event->position();
    m_viewAtStart = m_control.View();
    event->accept();
}

void TileMapWidget::mouseMoveEvent(QMouseEvent* event) {
    if (m_drag == Drag::None)
        return;
    m_dragNow = event->position();
    if (m_drag == Drag::Pan) {
        const double scale = Scale();
        MapView view = m_viewAtStart;
        view.centerLon -= (m_dragNow.x() - m_dragStart.x()) / scale;
        view.centerLat += (m_dragNow.y() - m_dragStart.y()) / scale;
        m_control.UserMovedView(view);
    }
    update();
}

void TileMapWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (m_drag == Drag::Box) {
        m_dragNow = event->position();
        m_drag = Drag::None;
        const QPointF a = ToGeo(m_dragStart), b = ToGeo(m_dragNow);
        // A click without a drag draws nothing.
        if ((m_dragNow - m_dragStart).manhattanLength() >= 4)
            m_control.UserDrewBox(SnapToWholeDegrees(a.y(), a.x(), b.y(), b.x()));
    } else {
        m_drag = Drag::None;
    }
    update();
}

} // namespace platform
