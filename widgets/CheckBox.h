#pragma once

#include <QCheckBox>

// A check box whose marked letter (Alt and the letter) toggles it at once
// rather than after a pressed-down animation, so that a command started right
// after it sees the new state.
class TCheckBox : public QCheckBox {
public:
    // An unchecked box without a caption.
    explicit TCheckBox(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};
