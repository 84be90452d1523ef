/*
 * Runs the dialog object on a UI thread of its own, in raw storage this class owns, and lets the
 * test thread watch it. Run installs two thread hooks on that thread before the modal run starts.
 * One records the focus when the dialog is first shown. The other counts timer ticks and judges
 * each Enter that PressEnterWithin posts. The thread-local t_watched ties both hooks to their
 * instance. After the modal run the object is destroyed in place and its bytes are overwritten, so
 * that later writes to it can be detected.
 */
#include "app_test_window.h"

#include <commctrl.h>

#include <cstring>
#include <new>

#include "update_worker.h"

namespace apptest {

namespace {

// StorageUntouchedSinceClose fails on the first byte of the storage that differs from this value.
constexpr unsigned char kFreedByte = 0xDD;

std::wstring ModulePath()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

} // namespace

std::wstring ProgramName()
{
    std::wstring name = ModulePath();
    // Erases through the last backslash; with none, npos + 1 wraps to 0 and nothing goes. E.g.
    // C:\t\app.test.exe becomes app.test.exe, then the last dot cuts it to app.test.
    name.erase(0, name.find_last_of(L'\\') + 1);
    const std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    return name;
}

std::wstring ProgramFolder()
{
    std::wstring folder = ModulePath();
    // Keeps the trailing backslash: C:\t\app.exe gives C:\t\.
    folder.erase(folder.find_last_of(L'\\') + 1);
    return folder;
}

void StartApplication()
{
    // The function-local static runs the lambda once per process, however many MainDialogs are
    // made, and its initialisation is thread-safe.
    static const bool started = [] {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
        ::InitCommonControlsEx(&controls);
        return AfxWinInit(::GetModuleHandleW(nullptr), nullptr, ::GetCommandLineW(), SW_SHOW) != FALSE;
    }();
    (void)started;
}

bool WaitForWorkerEnd(DWORD timeoutMs)
{
    return ui::WaitUntil([] { return !UpdateWorkerRunning(); }, timeoutMs);
}

// Storage is sized for the dialog class so that Run can build the object in it with placement new,
// and the bytes outlive the object.
MainDialog::MainDialog() : m_storage(new unsigned char[sizeof(CORV_updateDlg)])
{
    StartApplication();
    // WaitForDialog looks for the main caption on that thread only; m_hWnd stays null if no such
    // window appears in time.
    m_thread.reset(new ui::UiThread([this] { Run(); }));
    m_hWnd = ui::WaitForDialog(m_thread->Id(), kMainCaption);
}

MainDialog::~MainDialog()
{
    // UiThread's destructor closes whatever is still open, bounded.
    m_thread.reset();
}

namespace {
// This is per thread, so only the dialog thread, where Run sets it, sees the instance; on any
// other thread the hooks just pass the message on.
thread_local MainDialog* t_watched = nullptr;
}

LRESULT CALLBACK MainDialog::WatchShow(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* msg = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    MainDialog* self = t_watched;
    // Only the first WM_SHOWWINDOW with wParam set for the dialog's own window counts. The focus
    // is read at that moment, before another program can take it.
    if (code == HC_ACTION && self != nullptr && msg->message == WM_SHOWWINDOW && msg->wParam
        && self->m_object.load() != nullptr && msg->hwnd == self->m_object.load()->m_hWnd && !self->m_shown) {
        self->m_focusWhenShown = ::GetFocus();
        self->m_shown = true;
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK MainDialog::WatchMessages(int code, WPARAM wParam, LPARAM lParam)
{
    auto* msg = reinterpret_cast<MSG*>(lParam);
    MainDialog* self = t_watched;
    // Ticks are counted as WM_TIMER messages are removed from the queue. Only ids below 4 count,
    // so m_ticks is never indexed out of range.
    if (code == HC_ACTION && wParam == PM_REMOVE && self != nullptr && msg->message == WM_TIMER
        && msg->wParam < 4 && self->m_object.load() != nullptr && msg->hwnd == self->m_object.load()->m_hWnd)
        ++self->m_ticks[msg->wParam];
    // A posted Enter with the focus on the target, or on one of its children, passes as Taken.
    // Otherwise it becomes WM_NULL, so the dialog never acts on it, and is marked Dropped so the
    // sender tries again.
    if (code == HC_ACTION && wParam == PM_REMOVE && self != nullptr && msg->message == WM_KEYDOWN
        && msg->wParam == VK_RETURN && self->m_key == Key::Posted) {
        const HWND focus = ::GetFocus();
        const HWND target = self->m_keyTarget.load();
        if (focus != nullptr && (focus == target || ::IsChild(target, focus))) {
            self->m_key = Key::Taken;
        } else {
            msg->message = WM_NULL;
            self->m_key = Key::Dropped;
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

bool MainDialog::PressEnterOn(int id)
{
    return PressEnterWithin(::GetDlgItem(m_hWnd, id), m_hWnd);
}

bool MainDialog::PressEnterIn(HWND box)
{
    return PressEnterWithin(box, box);
}

bool MainDialog::PressEnterWithin(HWND target, HWND topLevel)
{
    m_keyTarget = target;
    // Each of up to 20 rounds waits up to a second for the focus to reach the target, bringing the
    // top-level window forward while it waits. It then posts Enter and waits for the hook's
    // verdict.
    for (int attempt = 0; attempt < 20; ++attempt) {
        ui::WaitUntil([&] {
            GUITHREADINFO info{};
            info.cbSize = sizeof(info);
            if (::GetGUIThreadInfo(m_thread->Id(), &info) && info.hwndFocus != nullptr
                && (info.hwndFocus == target || ::IsChild(target, info.hwndFocus)))
                return true;
            ::SetForegroundWindow(topLevel);
            return false;
        }, 1000);
        // This is set before the key is posted, so the hook judges only this round's key.
        m_key = Key::Posted;
        // A failed press, or no verdict within the default wait, ends the call; only a Dropped key
        // leads to another round.
        if (!ui::PressKey(topLevel, VK_RETURN)
            || !ui::WaitUntil([&] { return m_key != Key::Posted; }))
            return false;
        if (m_key == Key::Taken)
            return true;
    }
    return false;
}

void MainDialog::Run()
{
    // The hooks and t_watched must be in place before DoModal so that they see the dialog's first
    // messages.
    t_watched = this;
    HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROCRET, &MainDialog::WatchShow, nullptr, ::GetCurrentThreadId());
    HHOOK keys = ::SetWindowsHookExW(WH_GETMESSAGE, &MainDialog::WatchMessages, nullptr, ::GetCurrentThreadId());
    CWinApp* app = AfxGetApp();
    // The framework then treats this thread as the application's thread and the dialog as its main
    // window.
    app->m_nThreadID = ::GetCurrentThreadId();
    auto* dlg = new (m_storage.get()) CORV_updateDlg;
    m_object = dlg;
    app->m_pMainWnd = dlg;
    m_result = dlg->DoModal();
    ::UnhookWindowsHookEx(keys);
    ::UnhookWindowsHookEx(hook);
    // The hooks are removed and the pointers cleared before the destructor runs, so nothing
    // reaches a dead object through t_watched or m_object.
    t_watched = nullptr;
    app->m_pMainWnd = nullptr;
    m_object = nullptr;
    dlg->~CORV_updateDlg();
    // Anything that still writes to the object after this shows up here.
    std::memset(m_storage.get(), kFreedByte, sizeof(CORV_updateDlg));
    // This is set last, after the storage is marked, so a true value means the bytes are ready to
    // inspect.
    m_closed = true;
}

bool MainDialog::WaitClosed(DWORD timeoutMs)
{
    // Both conditions are needed: the thread must end within the time-out, and Run must have
    // finished.
    return m_thread->Join(timeoutMs) && m_closed;
}

bool MainDialog::StorageUntouchedSinceClose() const
{
    if (!m_closed)
        return false;
    for (std::size_t i = 0; i < sizeof(CORV_updateDlg); ++i)
        if (m_storage[i] != kFreedByte)
            return false;
    return true;
}

HWND MainDialog::WaitOwned(const std::wstring& caption, DWORD timeoutMs) const
{
    ui::WindowQuery query;
    query.caption = caption;
    query.owner = m_hWnd;
    query.matchOwner = true;
    return ui::WaitForWindow(m_thread->Id(), query, timeoutMs);
}

std::vector<HWND> Children(HWND hWnd)
{
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

POINT Centre(HWND hWnd)
{
    RECT r{};
    ::GetWindowRect(hWnd, &r);
    // The centre is computed in screen coordinates with integer halves; e.g. left 10 and right 21
    // give x 15.
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

std::wstring ClassName(HWND hWnd)
{
    wchar_t name[64] = {};
    ::GetClassNameW(hWnd, name, 64);
    return name;
}

} // namespace apptest
