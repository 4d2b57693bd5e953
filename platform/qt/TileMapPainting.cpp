// The map's paint layers, bottom to top, then its labels and the legend under it.

#include "platform/qt/TileMapWidget.h"

#include "platform/qt/MapData.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

QColor ToQColor(Rgb rgb) {
    return QColor(rgb.red, rgb.green, rgb.blue);
}

// The map's own colours. Labels are near-black on a white halo (over 12:1); the box is black
// on a white casing, a colour no cell state uses.
const QColor kSea(214, 230, 245);
const QColor kLand(245, 240, 220);
const QColor kCoast(150, 140, 110);
const QColor kCountryBorder(120, 105, 95);
const QColor kStateBorder(160, 150, 140);
const QColor kGraticule(120, 140, 170, 110);
const QColor kLabelText(32, 32, 32);
const QColor kHalo(255, 255, 255, 235);
const QColor kBox(0, 0, 0);
const QColor kBoxCasing(255, 255, 255);

// A graticule step that leaves a few lines across the view.
double GraticuleStep(double spanDegrees) {
    for (double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0})
        if (spanDegrees / step <= 8)
            return step;
    return 30.0;
}

double WrapLongitude(double lon) {
    return std::remainder(lon, 360.0);
}

QString DegreesText(double value, char positive, char negative) {
    const double rounded = std::round(value * 100) / 100;
    if (rounded == 0)
        return QStringLiteral("0\u00B0");
    return QString::number(std::abs(rounded)) + QChar(0x00B0) +
           QChar(rounded > 0 ? positive : negative);
}

// The smallest place that gets a label at that span: the largest first, fewer when far out.
long SmallestLabelledPlace(double span) {
    if (span >= 180)
        return 3'000'000;
    if (span >= 60)
        return 500'000;
    if (span >= 20)
        return 100'000;
    if (span >= 8)
        return 20'000;
    if (span >= 3)
        return 5'000;
    return 0;
}
constexpr int kMostPlaceLabels = 80;

// Text on a halo: a white stroke round the glyphs, so lines under it never cross a letter.
void DrawHaloText(QPainter& painter, QPointF baseline, const QString& text) {
    QPainterPath path;
    path.addText(baseline, painter.font(), text);
    painter.setPen(QPen(kHalo, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kLabelText);
    painter.drawPath(path);
}

bool Collides(const QRectF& rect, const std::vector<QRectF>& taken) {
    return std::any_of(taken.begin(), taken.end(),
                       [&rect](const QRectF& other) { return rect.intersects(other); });
}

} // namespace

void TileMapWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const QRect area = MapArea();
    painter.save();
    painter.setClipRect(area);
    PaintGlobe(painter);
    const QPointF topLeft = ToGeo(area.topLeft());
    const QPointF bottomRight = ToGeo(area.bottomRight());
    const double step = GraticuleStep(std::max(bottomRight.x() - topLeft.x(), 1.0));
    PaintGraticuleLines(painter, step);
    PaintCells(painter);
    PaintAreaOutline(painter);
    PaintBox(painter);
    std::vector<QRectF> taken{QRectF(m_search->geometry()).adjusted(-2, -2, 2, 2)};
    PaintGraticuleLabels(painter, step, taken);
    PaintPlaceNames(painter, taken);
    painter.restore();

    painter.setRenderHint(QPainter::Antialiasing, false);
    // The frame says where the keys go.
    painter.setPen(
        QPen(hasFocus() ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid),
             hasFocus() ? 2 : 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(area).adjusted(0, 0, -1, -1));
    PaintFoot(painter);
}

void TileMapWidget::PaintGlobe(QPainter& painter) const {
    const MapView& view = m_control.View();
    const QRect area = MapArea();
    const double scale = Scale();
    QTransform toWidget;
    toWidget.translate(area.left() + area.width() / 2.0, area.top() + area.height() / 2.0);
    toWidget.scale(scale, -scale);
    toWidget.translate(-view.centerLon, -view.centerLat);

    // Beyond the poles there is nothing: the window's own colour, no sea. Again a world to the
    // east and to the west: a view across the antimeridian shows land on both sides, and a
    // ring that runs on past 180 or -180 (Afro-Eurasia does) is filled from its copy. So all
    // the land is laid first, and the borders over all of it.
    constexpr double kShifts[] = {-360.0, 0.0, 360.0};
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (double shift : kShifts)
        painter.fillRect(QRectF(ToWidget(-180 + shift, 90), ToWidget(180 + shift, -90)), kSea);
    const auto shifted = [&](double shift) {
        QTransform transform = toWidget;
        transform.translate(shift, 0);
        return transform;
    };
    painter.setPen(QPen(kCoast, 0)); // cosmetic: one pixel at any zoom
    painter.setBrush(kLand);
    for (double shift : kShifts) {
        painter.setTransform(shifted(shift));
        painter.drawPath(LandPath());
    }
    painter.setBrush(Qt::NoBrush);
    QPen border(kCountryBorder, view.span <= 90 ? 1.5 : 1.0);
    border.setCosmetic(true);
    for (double shift : kShifts) {
        painter.setTransform(shifted(shift));
        // State borders only once a region is seen: at a continent they would be a mesh.
        if (view.span <= 90) {
            painter.setPen(QPen(kStateBorder, 0));
            painter.drawPath(StateBorderPath());
        }
        painter.setPen(border);
        painter.drawPath(CountryBorderPath());
    }
    painter.resetTransform();
}

void TileMapWidget::PaintGraticuleLines(QPainter& painter, double step) const {
    const QRect area = MapArea();
    const QPointF topLeft = ToGeo(area.topLeft());
    const QPointF bottomRight = ToGeo(area.bottomRight());
    const double top = std::max<double>(area.top(), ToWidget(0, 90).y());
    const double bottom = std::min<double>(area.bottom(), ToWidget(0, -90).y());
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(kGraticule, 1));
    for (double lon = std::floor(topLeft.x() / step) * step; lon <= bottomRight.x(); lon += step) {
        const double x = ToWidget(lon, 0).x();
        painter.drawLine(QPointF(x, top), QPointF(x, bottom));
    }
    const double south = std::max(-90.0, std::floor(bottomRight.y() / step) * step);
    for (double lat = south; lat <= std::min(90.0, topLeft.y()); lat += step) {
        const double y = ToWidget(0, lat).y();
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
}

void TileMapWidget::PaintCells(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const MapCell& cell : m_control.Cells()) {
        const QRectF area = QRectF(ToWidget(cell.lon, cell.lat + cell.size),
                                   ToWidget(cell.lon + cell.size, cell.lat))
                                .normalized();
        QColor fill = ToQColor(CellColour(cell.state));
        fill.setAlpha(215); // the coast still shows through
        const bool picture =
            cell.image && cell.image->width > 0 && cell.image->height > 0 &&
            cell.image->rgba.size() >=
                static_cast<std::size_t>(cell.image->width) * cell.image->height * 4;
        if (picture && m_control.ImagesShown()) {
            // What arrived, lightly tinted by its state so the legend still reads.
            const QImage image(cell.image->rgba.data(), cell.image->width, cell.image->height,
                               cell.image->width * 4, QImage::Format_RGBA8888);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(area, image);
            fill.setAlpha(60);
            painter.fillRect(area, fill);
        } else if (cell.state == CellState::Downloading) {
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
}

void TileMapWidget::PaintAreaOutline(QPainter& painter) const {
    // An area read from a file, over the cells and under the box of its envelope.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(0, 90, 200), 2));
    painter.setBrush(Qt::NoBrush);
    for (const MapRing& ring : m_control.Outline()) {
        QPolygonF polygon;
        for (const auto& [lon, lat] : ring)
            polygon << ToWidget(lon, lat);
        painter.drawPolygon(polygon);
    }
}

void TileMapWidget::PaintBox(QPainter& painter) const {
    const auto outline = [&painter](const QRectF& rect, Qt::PenStyle style) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(kBoxCasing, 4));
        painter.drawRect(rect);
        painter.setPen(QPen(kBox, 2, style));
        painter.drawRect(rect);
    };
    if (const auto& box = m_control.Box())
        outline(QRectF(ToWidget(box->west, box->north), ToWidget(box->east, box->south)),
                Qt::SolidLine);
    if (m_drag == Drag::Box) {
        const QPointF a = ToGeo(m_dragStart), b = ToGeo(m_dragNow);
        const GeoBox snapped = SnapToWholeDegrees(a.y(), a.x(), b.y(), b.x());
        outline(
            QRectF(ToWidget(snapped.west, snapped.north), ToWidget(snapped.east, snapped.south)),
            Qt::DashLine);
    }
}

void TileMapWidget::PaintGraticuleLabels(QPainter& painter, double step,
                                         std::vector<QRectF>& taken) const {
    const QRect area = MapArea();
    const QPointF topLeft = ToGeo(area.topLeft());
    const QPointF bottomRight = ToGeo(area.bottomRight());
    QFont small = font();
    small.setPointSizeF(std::max(6.0, font().pointSizeF() - 1));
    painter.setFont(small);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QFontMetricsF metrics(small);
    // Latitudes down the left edge, longitudes along the bottom edge of the globe, each left
    // out where it would touch one already placed.
    const double south = std::max(-90.0, std::floor(bottomRight.y() / step) * step);
    for (double lat = south; lat <= std::min(90.0, topLeft.y()); lat += step) {
        const QString text = DegreesText(lat, 'N', 'S');
        const double y = ToWidget(0, lat).y();
        const QRectF place(area.left() + 3, y - metrics.height() / 2,
                           metrics.horizontalAdvance(text), metrics.height());
        if (!area.contains(place.toAlignedRect()) || Collides(place.adjusted(-3, -2, 3, 2), taken))
            continue;
        taken.push_back(place.adjusted(-3, -2, 3, 2));
        DrawHaloText(painter, QPointF(place.left(), place.top() + metrics.ascent()), text);
    }
    const double bottom = std::min<double>(area.bottom() - 2, ToWidget(0, -90).y() - 2);
    for (double lon = std::floor(topLeft.x() / step) * step; lon <= bottomRight.x(); lon += step) {
        const QString text = DegreesText(WrapLongitude(lon), 'E', 'W');
        const double x = ToWidget(lon, 0).x();
        const double width = metrics.horizontalAdvance(text);
        const QRectF place(x - width / 2, bottom - metrics.height(), width, metrics.height());
        if (!area.contains(place.toAlignedRect()) || Collides(place.adjusted(-3, -2, 3, 2), taken))
            continue;
        taken.push_back(place.adjusted(-3, -2, 3, 2));
        DrawHaloText(painter, QPointF(place.left(), place.top() + metrics.ascent()), text);
    }
}

void TileMapWidget::PaintPlaceNames(QPainter& painter, std::vector<QRectF>& taken) const {
    const QRect area = MapArea();
    const double span = m_control.View().span;
    const long smallest = SmallestLabelledPlace(span);
    QFont labelFont = font();
    painter.setRenderHint(QPainter::Antialiasing, true);
    int placed = 0;
    for (const Place& place : MapPlaceNames().All()) {
        if (place.population < smallest || placed >= kMostPlaceLabels)
            break;
        // The nearest copy of the place: a view across the antimeridian has it east or west.
        const double lon =
            m_control.View().centerLon + WrapLongitude(place.lon - m_control.View().centerLon);
        const QPointF dot = ToWidget(lon, place.lat);
        if (!area.contains(dot.toPoint()))
            continue;
        // The largest places a little bolder, so size reads at a glance.
        labelFont.setBold(place.population >= 1'000'000);
        painter.setFont(labelFont);
        const QFontMetricsF metrics(labelFont);
        const QString name = QString::fromStdString(place.name);
        const QRectF text(dot.x() + 4, dot.y() - metrics.height() / 2,
                          metrics.horizontalAdvance(name), metrics.height());
        const QRectF whole =
            text.united(QRectF(dot.x() - 3, dot.y() - 3, 6, 6)).adjusted(-2, -1, 2, 1);
        if (!area.contains(whole.toAlignedRect()) || Collides(whole, taken))
            continue;
        taken.push_back(whole);
        ++placed;
        painter.setPen(QPen(kHalo, 1.5));
        painter.setBrush(kLabelText);
        painter.drawEllipse(dot, 2.5, 2.5);
        DrawHaloText(painter, QPointF(text.left(), text.top() + metrics.ascent()), name);
    }
}

void TileMapWidget::PaintFoot(QPainter& painter) const {
    const Foot foot = LayOutFoot(width());
    painter.setFont(font());
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QFontMetrics metrics(font());
    const int line = metrics.height();
    std::size_t i = 0;
    for (CellState state : kAllCellStates) {
        const QRect entry = foot.entries[i++];
        const QRect swatch(entry.left(), entry.top() + 2, line - 4, line - 4);
        painter.fillRect(swatch, ToQColor(CellColour(state)));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(swatch);
        painter.drawText(QPoint(swatch.right() + 6, entry.top() + metrics.ascent()),
                         QString::fromUtf8(CellStateText(state).data()));
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(foot.howTo, Qt::TextWordWrap, HowToText());
}

} // namespace platform
