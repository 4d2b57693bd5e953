/*
 * Turns the map's drawing primitives into QPainter calls. Small converters change colours,
 * strokes, points and rectangles into Qt's types, and the Draw overloads set up the painter and
 * paint at once. The painter's state outlasts each call: a clip holds until the next SetClip, and
 * a pen, brush or hint until another primitive changes it. Text is drawn in the font FontFor
 * gives, the same one Measure uses, so measured extents fit the drawn text.
 */
#include "platform/qt/QtMapCanvas.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace platform {
namespace {

QColor ToQColor(Colour colour) {
    return QColor(colour.red, colour.green, colour.blue, colour.alpha);
}

QPen ToQPen(const Stroke& stroke) {
    QPen pen(ToQColor(stroke.colour), stroke.width, stroke.dashed ? Qt::DashLine : Qt::SolidLine);
    // Otherwise Qt's default square caps and bevel joins stay.
    if (stroke.round) {
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
    }
    return pen;
}

QPolygonF ToQPolygon(const std::vector<PixelPoint>& points) {
    QPolygonF polygon;
    polygon.reserve(static_cast<qsizetype>(points.size()));
    for (const PixelPoint& p : points)
        polygon << QPointF(p.x, p.y);
    return polygon;
}

QRectF ToQRect(const PixelRect& rect) {
    return QRectF(rect.left, rect.top, rect.width, rect.height);
}

} // namespace

QFont QtMapTextMetrics::FontFor(const TextStyle& style) const {
    QFont font = m_base;
    // A base font sized in pixels reports -1 points, which setPointSizeF rejects; a style that
    // hands BasePoints() back unchanged skips the call and keeps the base size.
    if (style.points != m_base.pointSizeF())
        font.setPointSizeF(style.points);
    // Set both ways, so a bold base font still gives regular text when the style asks for it.
    font.setBold(style.bold);
    return font;
}

TextExtent QtMapTextMetrics::Measure(std::string_view utf8, const TextStyle& style) const {
    const QFontMetricsF metrics(FontFor(style));
    // The view need not end in a null, so its length is passed along.
    return {metrics.horizontalAdvance(
                QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))),
            metrics.height(), metrics.ascent()};
}

void QtMapCanvas::Draw(const FilledPolygons& polygons) {
    QPainterPath path;
    for (const auto& ring : polygons.rings)
        path.addPolygon(ToQPolygon(ring));
    // With winding fill, overlapping rings that run the same way fill as one area; a ring inside
    // another is a hole only if it runs the opposite way.
    path.setFillRule(Qt::WindingFill);
    m_painter.setRenderHint(QPainter::Antialiasing, polygons.smooth);
    m_painter.setPen(polygons.outline ? ToQPen(*polygons.outline) : QPen(Qt::NoPen));
    m_painter.setBrush(ToQColor(polygons.fill));
    m_painter.drawPath(path);
}

void QtMapCanvas::Draw(const Polylines& lines) {
    m_painter.setRenderHint(QPainter::Antialiasing, lines.smooth);
    m_painter.setPen(ToQPen(lines.stroke));
    m_painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    for (const auto& line : lines.lines) {
        // front() below needs at least one point.
        if (line.empty())
            continue;
        if (lines.closed) {
            path.addPolygon(ToQPolygon(line));
            // addPolygon leaves the outline open; this adds the edge back to the first point.
            path.closeSubpath();
        } else {
            path.moveTo(line.front().x, line.front().y);
            for (std::size_t i = 1; i < line.size(); ++i)
                path.lineTo(line[i].x, line[i].y);
        }
    }
    m_painter.drawPath(path);
}

void QtMapCanvas::Draw(const Rectangle& rectangle) {
    m_painter.setRenderHint(QPainter::Antialiasing, rectangle.smooth);
    const QRectF rect = ToQRect(rectangle.rect);
    if (rectangle.fill)
        m_painter.fillRect(rect, ToQColor(*rectangle.fill));
    if (rectangle.outline) {
        m_painter.setPen(ToQPen(*rectangle.outline));
        // Without this, drawRect would fill the inside with the brush an earlier primitive left.
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawRect(rect);
    }
}

void QtMapCanvas::Draw(const Dot& dot) {
    m_painter.setRenderHint(QPainter::Antialiasing, true);
    m_painter.setPen(ToQPen(dot.outline));
    m_painter.setBrush(ToQColor(dot.fill));
    // The outline is centred on the radius: radius 4 with a stroke 2 wide reaches 5 from the
    // centre.
    m_painter.drawEllipse(QPointF(dot.centre.x, dot.centre.y), dot.radius, dot.radius);
}

void QtMapCanvas::Draw(const Text& text) {
    const QFont font = m_metrics.FontFor(text.style);
    const QString string = QString::fromStdString(text.text);
    const QPointF baseline(text.baseline.x, text.baseline.y);
    if (text.haloWidth <= 0) {
        m_painter.setFont(font);
        m_painter.setPen(ToQColor(text.colour));
        m_painter.drawText(baseline, string);
        return;
    }
    // The halo is a stroke centred on the letters' edges, so a width of 3 shows 1.5 outside them.
    // The fill must come second, to cover the half that falls inside.
    m_painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.addText(baseline, font, string);
    m_painter.setPen(
        QPen(ToQColor(text.halo), text.haloWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawPath(path);
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(ToQColor(text.colour));
    m_painter.drawPath(path);
}

void QtMapCanvas::Draw(const Picture& picture) {
    const CellImage& image = *picture.image;
    // The QImage wraps the pixels without copying them, so they must stay alive until drawImage
    // returns. Rows are packed with no padding: 256 pixels take 1024 bytes.
    const QImage view(image.rgba.data(), image.width, image.height, image.width * 4,
                      QImage::Format_RGBA8888);
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter.drawImage(ToQRect(picture.target), view);
}

void QtMapCanvas::Draw(const SetClip& clip) {
    // The new rectangle replaces the previous clip instead of being intersected with it.
    if (clip.rect)
        m_painter.setClipRect(ToQRect(*clip.rect));
    else
        m_painter.setClipping(false);
}

} // namespace platform
