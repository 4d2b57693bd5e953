/*
 * Pairs a text measurer with a canvas that borrows it, so that measuring and drawing choose fonts
 * by the same rule. The measurer is made first, from a base font; the canvas is then built on it
 * and a painter.
 */
#pragma once
// The map's drawing interface on Qt: text measured with the widget's font, every primitive
// drawn with QPainter.

#include "platform/MapCanvas.h"

#include <QFont>

class QPainter;

namespace platform {

class QtMapTextMetrics : public MapTextMetrics {
public:
    explicit QtMapTextMetrics(QFont base) : m_base(std::move(base)) {}
    double BasePoints() const override { return m_base.pointSizeF(); }
    TextExtent Measure(std::string_view utf8, const TextStyle& style) const override;
    // Public because QtMapCanvas paints its text with this font.
    QFont FontFor(const TextStyle& style) const;

private:
    QFont m_base;
};

class QtMapCanvas : public MapCanvas {
public:
    QtMapCanvas(QPainter& painter, const QtMapTextMetrics& metrics)
        : m_painter(painter), m_metrics(metrics) {}
    void Draw(const FilledPolygons& polygons) override;
    void Draw(const Polylines& lines) override;
    void Draw(const Rectangle& rectangle) override;
    void Draw(const Dot& dot) override;
    void Draw(const Text& text) override;
    void Draw(const Picture& picture) override;
    void Draw(const SetClip& clip) override;

private:
    // Both are borrowed and must outlive the canvas.
    QPainter& m_painter;
    const QtMapTextMetrics& m_metrics;
};

} // namespace platform
