/*
 * Turns a DialogTemplate into the byte stream of an extended dialog template: a header with
 * styles, size, title and font, then one record for each control. BuildDialogTemplate drives the
 * work, asking ClassOf, InitialText and NativeControlId what a control's record should say and
 * sending the fields through TemplateWriter. The stream carries no field names or offsets, so the
 * order and width of the writes are the format itself. No state is kept between calls.
 */
#include "platform/win32/Win32DialogTemplate.h"

#include "platform/win32/Win32DialogText.h"

#include <commctrl.h>

#include <cstring>

namespace platform::win32 {
namespace {

// Appends little-endian WORDs and DWORDs to a buffer kept as DWORDs, so its start is aligned.
class TemplateWriter {
public:
    void Word(std::uint16_t value) { Raw(&value, sizeof value); }
    void Dword(std::uint32_t value) { Raw(&value, sizeof value); }
    // Goes through int16_t so that a negative coordinate keeps its bits: -1 is written as 0xFFFF.
    void Short(int value) { Word(static_cast<std::uint16_t>(static_cast<std::int16_t>(value))); }
    // Writes one WORD per UTF-16 unit and a closing zero, so an empty text is a single zero WORD.
    void Text(const std::wstring& text) {
        for (wchar_t c : text)
            Word(static_cast<std::uint16_t>(c));
        Word(0);
    }
    // Pads with zeros to the next multiple of four, counted from the start of the buffer: 10 bytes
    // become 12, and 12 stay 12.
    void AlignToDword() {
        while (m_bytes.size() % 4 != 0)
            m_bytes.push_back(0);
    }
    std::vector<std::uint32_t> Finish() {
        AlignToDword();
        // The division is exact only because of the padding before it; otherwise the copy would
        // run past the end of the vector.
        std::vector<std::uint32_t> words(m_bytes.size() / 4);
        std::memcpy(words.data(), m_bytes.data(), m_bytes.size());
        return words;
    }

private:
    void Raw(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    }
    std::vector<unsigned char> m_bytes;
};

struct ControlClass {
    const wchar_t* name;
    DWORD style;
};

// Gives only the styles particular to a kind; BuildDialogTemplate adds the ones all controls
// share. The names are constants, so the returned pointer stays valid.
ControlClass ClassOf(const ControlTemplate& control) {
    // Buttons that check are not automatic: the layer's values decide what is checked, and the
    // back end shows them.
    switch (control.kind) {
    case ControlKind::PushButton:
        return {L"BUTTON", BS_PUSHBUTTON};
    case ControlKind::DefaultPushButton:
        return {L"BUTTON", BS_DEFPUSHBUTTON};
    case ControlKind::Edit:
        return {L"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_BORDER};
    case ControlKind::Static: {
        // As the Qt labels: a line-high static keeps to its line, a taller one wraps.
        DWORD style = SS_NOPREFIX | (control.rect.height > 10 ? SS_LEFT : SS_LEFTNOWORDWRAP);
        // Replaces the style chosen above, whatever the height. SS_NOTIFY lets the static take the
        // mouse itself instead of passing it through to the dialog.
        if (control.elidedPath)
            style = SS_NOPREFIX | SS_LEFTNOWORDWRAP | SS_NOTIFY |
                    (control.elidedAtEnd ? SS_ENDELLIPSIS : SS_PATHELLIPSIS);
        return {L"STATIC", style};
    }
    case ControlKind::GroupBox:
        return {L"BUTTON", BS_GROUPBOX};
    case ControlKind::RadioButton:
        return {L"BUTTON", BS_RADIOBUTTON};
    case ControlKind::CheckBox:
        return {L"BUTTON", BS_CHECKBOX};
    case ControlKind::ProgressBar:
        return {PROGRESS_CLASSW, 0};
    case ControlKind::IpAddress:
        return {WC_IPADDRESSW, 0};
    case ControlKind::Icon:
        return {L"STATIC", SS_ICON | SS_CENTERIMAGE};
    case ControlKind::TileMap:
        return {kTileMapClass, WS_CLIPCHILDREN};
    case ControlKind::ResultsList:
        return {WC_LISTVIEWW, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER};
    case ControlKind::TextView:
        return {L"EDIT", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL |
                             WS_HSCROLL | WS_BORDER};
    }
    return {L"STATIC", 0};
}

// What the window shows before the back end gives it its values: buttons their labels, the
// rest nothing (an icon's text is the id of its picture).
std::wstring InitialText(const ControlTemplate& control) {
    switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
    case ControlKind::GroupBox:
    case ControlKind::RadioButton:
    case ControlKind::CheckBox:
    case ControlKind::Static:
        return WideText(control.text);
    default:
        return {};
    }
}

} // namespace

// The index keeps the ids made here apart: an unaddressed control at index 3 gets 0x8003. They
// still fit the 16 bits in which WM_COMMAND carries an id.
int NativeControlId(const ControlTemplate& control, std::size_t index) {
    return control.id >= 0 ? control.id : 0x8000 + static_cast<int>(index);
}

std::vector<std::uint32_t> BuildDialogTemplate(const DialogTemplate& tmpl, bool child) {
    TemplateWriter out;
    // WS_VISIBLE is left out, so the dialog is created hidden. DS_SETFONT announces the font
    // fields after the title; without it they would be read as the start of the first control.
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS;
    if (tmpl.minimizeBox)
        style |= WS_MINIMIZEBOX;
    style |= tmpl.resizable ? WS_THICKFRAME : DS_MODALFRAME;
    DWORD exStyle = WS_EX_CONTROLPARENT;
    if (!child || tmpl.ownTaskbarButton)
        exStyle |= WS_EX_APPWINDOW;

    out.Word(1);      // dlgVer
    out.Word(0xFFFF); // signature: the extended form
    out.Dword(0);     // helpID
    out.Dword(exStyle);
    out.Dword(style);
    // Has to equal the number of records the loop below writes, since the reader finds the end of
    // the template by it.
    out.Word(static_cast<std::uint16_t>(tmpl.controls.size()));
    out.Short(0);
    out.Short(0);
    out.Short(tmpl.width);
    out.Short(tmpl.height);
    out.Word(0); // no menu
    out.Word(0); // the dialog class
    out.Text(WideText(tmpl.title));
    out.Word(static_cast<std::uint16_t>(tmpl.fontPointSize));
    out.Word(FW_NORMAL);
    out.Word(0); // italic, charset (DEFAULT_CHARSET is 1, but 0 is what compilers write)
    out.Text(WideText(tmpl.fontName.empty() ? std::string("MS Shell Dlg") : tmpl.fontName));

    for (std::size_t i = 0; i < tmpl.controls.size(); ++i) {
        const ControlTemplate& control = tmpl.controls[i];
        const ControlClass cls = ClassOf(control);
        DWORD itemStyle = WS_CHILD | WS_VISIBLE | cls.style;
        if (control.groupStart)
            itemStyle |= WS_GROUP;
        // These kinds are tab stops whatever the template says; `tabStop` adds others, such as an
        // edit.
        if (control.tabStop || control.kind == ControlKind::TileMap ||
            control.kind == ControlKind::ResultsList || control.kind == ControlKind::TextView ||
            control.kind == ControlKind::PushButton ||
            control.kind == ControlKind::DefaultPushButton)
            itemStyle |= WS_TABSTOP;
        const DWORD itemExStyle = control.kind == ControlKind::IpAddress ? WS_EX_CLIENTEDGE : 0;
        // A record has to start on a DWORD boundary, and the texts before it can end on any WORD.
        out.AlignToDword();
        out.Dword(0); // helpID
        out.Dword(itemExStyle);
        out.Dword(itemStyle);
        out.Short(control.rect.x);
        out.Short(control.rect.y);
        out.Short(control.rect.width);
        out.Short(control.rect.height);
        // The extended form has a DWORD id; a WORD here would shift the class name after it.
        out.Dword(static_cast<std::uint32_t>(NativeControlId(control, i)));
        out.Text(cls.name);
        out.Text(InitialText(control));
        out.Word(0); // no creation data
    }
    return out.Finish();
}

} // namespace platform::win32
