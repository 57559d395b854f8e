#pragma once

#include <QLineEdit>

// A single-line text box. A key pressed with Alt, Ctrl or Meta held types
// nothing (see TypesText).
class TEdit : public QLineEdit {
public:
    // An empty box.
    explicit TEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
