#include "gui/protocol_window.h"

#include <qxapi/IConfiguration.h>

#include <wx/app.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>

#include "core/exceptions.h"

namespace vistaro {

CProtocolWindow::CProtocolWindow(wxWindow* parent, IConfiguration& configuration)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
      m_configuration(configuration)
{
    if (!g_protocol.Register(*this))
        throw VistaroException(WithOrigin("Can't create more than one protocol window", "ProtocolWindow", 152), false);
    m_registered = true;
    g_protocol.SetWakeUp([] { wxWakeUpIdle(); });
    m_configuration.SetValue("protocol:visible", true);

    m_text = new wxStyledTextCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
    m_text->SetMarginWidth(0, 50);
    m_text->SetMarginType(0, wxSTC_MARGIN_NUMBER);
    m_text->StyleSetForeground(wxSTC_STYLE_LINENUMBER, wxColour(75, 75, 75));
    m_text->StyleSetBackground(wxSTC_STYLE_LINENUMBER, wxColour(220, 220, 220));
    m_text->SetWrapMode(wxSTC_WRAP_WORD);
    m_text->SetText(wxEmptyString);
    m_text->StyleClearAll();
    m_text->SetLexer(wxSTC_LEX_HTML);
    const wxColour red(255, 0, 0), green(0, 150, 0), blue(0, 0, 150), grey(150, 150, 150);
    for (int style : {wxSTC_H_DOUBLESTRING, wxSTC_H_SINGLESTRING, wxSTC_H_ENTITY})
        m_text->StyleSetForeground(style, red);
    for (int style : {wxSTC_H_TAG, wxSTC_H_TAGUNKNOWN})
        m_text->StyleSetForeground(style, green);
    for (int style : {wxSTC_H_ATTRIBUTE, wxSTC_H_ATTRIBUTEUNKNOWN})
        m_text->StyleSetForeground(style, blue);
    m_text->StyleSetForeground(wxSTC_H_COMMENT, grey);
    // The plain text in a monospace face (the Windows program's "Lucida Console").
    m_text->StyleSetFaceName(wxSTC_H_DEFAULT, "DejaVu Sans Mono");
    // The operator reads, selects and copies; nothing types, deletes or
    // undoes into the record (AppendRaw lifts this for its own text).
    m_text->SetUndoCollection(false);
    m_text->EmptyUndoBuffer();
    m_text->SetReadOnly(true);
    // The control's editing keys change nothing in a read-only text, but
    // several drop or move the selection without drawing it anew (a
    // highlight that copying does not take) and ctrl+L puts the line on the
    // clipboard. Unbound, they leave the selection as it is.
    const struct {
        int key;
        int modifiers;
    } editingKeys[] = {
        {wxSTC_KEY_DELETE, wxSTC_KEYMOD_NORM},
        {wxSTC_KEY_DELETE, wxSTC_KEYMOD_SHIFT},
        {wxSTC_KEY_DELETE, wxSTC_KEYMOD_CTRL},
        {wxSTC_KEY_DELETE, wxSTC_KEYMOD_CTRL | wxSTC_KEYMOD_SHIFT},
        {wxSTC_KEY_INSERT, wxSTC_KEYMOD_SHIFT},
        {wxSTC_KEY_BACK, wxSTC_KEYMOD_NORM},
        {wxSTC_KEY_BACK, wxSTC_KEYMOD_SHIFT},
        {wxSTC_KEY_BACK, wxSTC_KEYMOD_CTRL},
        {wxSTC_KEY_BACK, wxSTC_KEYMOD_ALT},
        {wxSTC_KEY_BACK, wxSTC_KEYMOD_CTRL | wxSTC_KEYMOD_SHIFT},
        {wxSTC_KEY_TAB, wxSTC_KEYMOD_NORM},
        {wxSTC_KEY_TAB, wxSTC_KEYMOD_SHIFT},
        {wxSTC_KEY_RETURN, wxSTC_KEYMOD_NORM},
        {wxSTC_KEY_RETURN, wxSTC_KEYMOD_SHIFT},
        {'V', wxSTC_KEYMOD_CTRL},
        {'X', wxSTC_KEYMOD_CTRL},
        {'Z', wxSTC_KEYMOD_CTRL},
        {'Y', wxSTC_KEYMOD_CTRL},
        {'L', wxSTC_KEYMOD_CTRL},
        {'L', wxSTC_KEYMOD_CTRL | wxSTC_KEYMOD_SHIFT},
        {'T', wxSTC_KEYMOD_CTRL},
        {'D', wxSTC_KEYMOD_CTRL},
        {'U', wxSTC_KEYMOD_CTRL},
        {'U', wxSTC_KEYMOD_CTRL | wxSTC_KEYMOD_SHIFT},
    };
    for (const auto& binding : editingKeys)
        m_text->CmdKeyClear(binding.key, binding.modifiers);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_text, 1, wxEXPAND, 0);
    SetSizer(sizer);
    Layout();

    Bind(wxEVT_IDLE, &CProtocolWindow::OnIdle, this);
    Bind(wxEVT_MENU, &CProtocolWindow::OnCloseCommand, this, wxID_CLOSE);
    Bind(wxEVT_CLOSE_WINDOW, &CProtocolWindow::OnClose, this);
    Flush();
}

CProtocolWindow::~CProtocolWindow()
{
    if (m_registered)
        g_protocol.Unregister(*this);
}

void CProtocolWindow::AppendRaw(const std::string& utf8)
{
    m_text->SetReadOnly(false);
    m_text->DocumentEnd();
    m_text->AppendTextRaw(utf8.data(), static_cast<int>(utf8.size()));
    m_text->SetReadOnly(true);
}

void CProtocolWindow::ScrollToEnd()
{
    m_text->ScrollToLine(m_text->GetLineCount() - 1);
}

void CProtocolWindow::Repaint()
{
    Refresh(true);
}

void CProtocolWindow::OnIdle(wxIdleEvent& event)
{
    // Nothing may leave an idle handler: it would bypass the error policy.
    try {
        Flush();
    } catch (...) {
    }
    event.Skip();
}

void CProtocolWindow::OnCloseCommand(wxCommandEvent&)
{
    Close(true);
}

void CProtocolWindow::OnClose(wxCloseEvent&)
{
    m_configuration.SetValue("protocol:visible", false);
    Hide();
}

} // namespace vistaro
