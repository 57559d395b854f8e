#pragma once

#include <QPushButton>

// A push button as on Windows: Enter or keypad Enter clicks it when it has
// the focus, and its marked letter (Alt and the letter) clicks it at once
// rather than after a pressed-down animation, during which typed keys would
// still reach the box that has the focus.
class TButton : public QPushButton {
public:
    // A button without a caption.
    explicit TButton(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
