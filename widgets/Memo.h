#pragma once

#include "text/AnsiString.h"

#include <QPlainTextEdit>

// A multi-line text box: Enter starts a new line, Tab moves the focus on,
// long lines wrap inside the box and there are no scroll bars. A key pressed
// with Alt, Ctrl or Meta held types nothing (see TypesText).
class TMemo : public QPlainTextEdit {
public:
    // An empty box that wraps its lines and passes Tab on to the next control.
    explicit TMemo(QWidget* parent = nullptr);

    // The whole text in UTF-8, every line break as CR LF.
    AnsiString GetText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
