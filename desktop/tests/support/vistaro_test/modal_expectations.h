// Answers for the modal dialogs a GUI test expects (wxTEST_DIALOG). A dialog
// that was not expected, or one expected and not shown, fails the test and
// ends the process: the program removes the toolkit's assertion handler, so
// the dialog would otherwise be shown and wait for ever.
#pragma once

#include <gtest/gtest.h>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <cstdlib>
#include <string>

class wxTestingModalHook;

namespace vistaro_test {

// Declared before wx/testing.h, which takes it as the hook class.
template <class Base>
class FailingHook : public Base {
public:
    using Base::Base;

protected:
    void ReportFailure(const wxString& message) override
    {
        std::fprintf(stderr, "unexpected dialog: %s\n", static_cast<const char*>(message.utf8_str()));
        std::fflush(stderr);
        std::_Exit(1);
    }
};

} // namespace vistaro_test

#define wxTEST_DIALOG_HOOK_CLASS vistaro_test::FailingHook<wxTestingModalHook>
#include <wx/testing.h>

namespace vistaro_test {

// A message box with exactly this title, text and style, no parent (unless
// `parentless` is false: the toolkit then picks the active window); answers
// with `answer`.
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox> {
public:
    ExpectBox(std::string title, std::string text, long style, int answer, bool parentless = true)
        : m_title(std::move(title)), m_text(std::move(text)), m_style(style), m_answer(answer),
          m_parentless(parentless)
    {
    }

protected:
    int OnInvoked(wxMessageDialog* box) const override
    {
        EXPECT_EQ(box->GetCaption().utf8_string(), m_title);
        EXPECT_EQ(box->GetMessage().utf8_string(), m_text);
        EXPECT_EQ(box->GetMessageDialogStyle() & (wxOK | wxYES_NO | wxICON_MASK), m_style);
        if (m_parentless) {
            EXPECT_EQ(box->GetParent(), nullptr);
        }
        return m_answer;
    }

private:
    std::string m_title;
    std::string m_text;
    long m_style;
    int m_answer;
    bool m_parentless;
};

// A message box with this text, answered with OK; its caption, style and
// parent are the toolkit's defaults (wxMessageBox).
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
public:
    explicit ExpectMessage(std::string text) : m_text(std::move(text)) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override
    {
        EXPECT_EQ(box->GetMessage().utf8_string(), m_text);
        return wxID_OK;
    }

private:
    std::string m_text;
};

} // namespace vistaro_test
