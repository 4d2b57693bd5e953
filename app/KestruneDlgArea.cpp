#include "app/KestruneDlg.h"

#include "planning/AreaShape.h"
#include "resources/Resources.h"

#include <cstdio>

using namespace resources;

namespace {

// Enough digits that the box holds the area to far below a cell, few enough to read.
std::string EnvelopeText(double degrees) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", degrees);
    return text;
}

} // namespace

void CKestruneDlg::TakeArea(std::shared_ptr<const planning::AreaShape> shape) {
    const planning::GeoEnvelope envelope = shape->Envelope();
    m_areaShape = std::move(shape);
    m_areaTexts = {EnvelopeText(envelope.north), EnvelopeText(envelope.south),
                   EnvelopeText(envelope.west), EnvelopeText(envelope.east)};
    SetDlgItemText(IDC_NORTH, m_areaTexts[0]);
    SetDlgItemText(IDC_SOUTH, m_areaTexts[1]);
    SetDlgItemText(IDC_WEST, m_areaTexts[2]);
    SetDlgItemText(IDC_EAST, m_areaTexts[3]);
}

std::optional<std::string> CKestruneDlg::BoxProblem(const planning::Area& area) const {
    return AreaOfTheFields() ? planning::ValidateAreaAcross180(area) : planning::ValidateArea(area);
}

std::shared_ptr<const planning::AreaShape> CKestruneDlg::AreaOfTheFields() const {
    // A field changed since the area filled them in: the box typed is what counts now. The
    // edits themselves are read, since their change notices may not have reached the members.
    if (!m_areaShape || std::array<std::string, 4>{
                            GetDlgItemText(IDC_NORTH), GetDlgItemText(IDC_SOUTH),
                            GetDlgItemText(IDC_WEST), GetDlgItemText(IDC_EAST)} != m_areaTexts)
        return nullptr;
    return m_areaShape;
}
