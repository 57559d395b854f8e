/*
 * Builds a QMessageBox from Win32-style flags and translates the button pressed back into a
 * Win32-style answer. A hook, if set, is queued before exec and so runs inside the box's modal
 * loop; its exception is stored there and thrown again after exec returns.
 */
#include "widgets/MessageBox.h"

#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <exception>
#include <utility>

namespace {

TMessageBoxHook& Hook()
{
    // Made on first use, so a hook may be set even while other static objects are being
    // initialised.
    static TMessageBoxHook hook;
    return hook;
}

} // namespace

int MessageBoxA(QWidget* owner, const AnsiString& text, const AnsiString& caption, unsigned type)
{
    QMessageBox box(owner);
    box.setWindowTitle(QString::fromStdString(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));
    // The error icon wins when both icon bits are set.
    box.setIcon((type & MB_ICONERROR)      ? QMessageBox::Critical
                : (type & MB_ICONQUESTION) ? QMessageBox::Question
                                           : QMessageBox::NoIcon);
    const bool yesNo = (type & MB_YESNO) == MB_YESNO;
    box.setStandardButtons(yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
    box.setDefaultButton(yesNo ? QMessageBox::Yes : QMessageBox::Ok);
    if (yesNo) box.setEscapeButton(QMessageBox::No);
    // What the hook throws comes out here once the box is closed, never
    // through the box's own event loop.
    std::exception_ptr failure;
    // The hook is copied, so it may call SetMessageBoxHook while it runs without destroying
    // itself. With the box as context, the timer's call is dropped if the box goes first.
    if (const TMessageBoxHook hook = Hook())
        QTimer::singleShot(0, &box, [&box, &failure, hook] {
            try {
                hook(box);
            } catch (...) {
                failure = std::current_exception();
                // Without this, exec would go on waiting for a user and the stored failure would
                // not come out.
                box.reject();
            }
        });
    box.exec();
    if (failure) std::rethrow_exception(failure);
    if (yesNo) return box.clickedButton() == box.button(QMessageBox::Yes) ? IDYES : IDNO;
    return IDOK;
}

TMessageBoxHook SetMessageBoxHook(TMessageBoxHook hook) { return std::exchange(Hook(), std::move(hook)); }
