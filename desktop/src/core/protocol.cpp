#include "core/protocol.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <iostream>

namespace vistaro {

CProtocol g_protocol;

namespace {

// UTF-8 of a wide text of code points; values outside Unicode become U+FFFD.
std::string Utf8(const std::wstring& text)
{
    std::string out;
    for (const wchar_t wide : text) {
        auto c = static_cast<std::uint32_t>(wide);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

void CProtocol::Printf(const char* format, ...)
{
    char text[2048];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length >= 0)
        Append(text);
}

void CProtocol::Append(const std::string& utf8)
{
    std::lock_guard lock(m_lock);
    if (m_mirror)
        std::cerr << utf8 << std::flush;
    m_queue.push_front(utf8);
    if (std::this_thread::get_id() == m_guiThread && !m_views.empty()) {
        for (ProtocolView* view : m_views) {
            Flush(*view);
            view->Repaint();
        }
    } else if (m_wakeUp) {
        m_wakeUp();
    }
}

void CProtocol::AppendWide(const std::wstring& text)
{
    Append(Utf8(text));
}

bool CProtocol::Register(ProtocolView& view)
{
    std::lock_guard lock(m_lock);
    if (!m_views.empty())
        return false;
    m_guiThread = std::this_thread::get_id();
    m_views.insert(&view);
    return true;
}

void CProtocol::Unregister(ProtocolView& view)
{
    std::lock_guard lock(m_lock);
    m_views.erase(&view);
}

void CProtocol::Flush(ProtocolView& view)
{
    std::lock_guard lock(m_lock);
    if (m_queue.empty())
        return;
    while (!m_queue.empty()) {
        view.AppendRaw(m_queue.back());
        m_queue.pop_back();
    }
    view.ScrollToEnd();
}

void CProtocol::SetWakeUp(std::function<void()> wakeUp)
{
    std::lock_guard lock(m_lock);
    m_wakeUp = std::move(wakeUp);
}

void CProtocol::SetMirror(bool toStandardError)
{
    std::lock_guard lock(m_lock);
    m_mirror = toStandardError;
}

extern "C" void ApiLogSink(unsigned, const char* text) noexcept
{
    try {
        g_protocol.Append(std::string("[QXAPI] ") + (text ? text : "") + "\n");
    } catch (...) {
    }
}

} // namespace vistaro
