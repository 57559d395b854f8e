#pragma once

#include "ScopedOverride.h"
#include "text/AnsiString.h"
#include "widgets/MessageBox.h"

#include <QMessageBox>

#include <functional>
#include <vector>

class QWidget;

// One message box as it was up.
struct TRecordedBox {
    AnsiString Caption;
    AnsiString Text;
    QWidget* Owner;
    QMessageBox::Icon Icon;
    QMessageBox::StandardButtons Buttons;
    bool Modal;
};

// While it exists, records every message box and closes it with its OK button.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    // The boxes so far, in order.
    const std::vector<TRecordedBox>& Boxes() const;

    // The texts of the boxes so far, in order.
    std::vector<AnsiString> Texts() const;

    // Run with each box after it is recorded and before it is closed.
    std::function<void(QMessageBox&)> WhileUp;

private:
    std::vector<TRecordedBox> FBoxes;
    // Last, so that the hook is put back before the boxes go.
    const TScopedOverride<TMessageBoxHook> FHook;
};
