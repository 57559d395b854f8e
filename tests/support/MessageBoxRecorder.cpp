/*
 * Hooks into the showing of message boxes, so that each is noted and closed without a user.
 */
#include "MessageBoxRecorder.h"

#include <QAbstractButton>
#include <QString>

MessageBoxRecorder::MessageBoxRecorder()
    : FHook(SetMessageBoxHook, [this](QMessageBox& box) {
          // The texts are copied while the box exists, and the entry is added before WhileUp runs,
          // so WhileUp already finds it in Boxes.
          FBoxes.push_back({box.windowTitle().toStdString(), box.text().toStdString(), box.parentWidget(), box.icon(),
                            box.standardButtons(), box.isModal() && box.isVisible()});
          if (WhileUp) WhileUp(box);
          // A box without an OK button is rejected instead.
          if (QAbstractButton* ok = box.button(QMessageBox::Ok)) ok->click();
          else box.reject();
      })
{
}

const std::vector<TRecordedBox>& MessageBoxRecorder::Boxes() const { return FBoxes; }

std::vector<AnsiString> MessageBoxRecorder::Texts() const
{
    std::vector<AnsiString> texts;
    for (const TRecordedBox& box : FBoxes) texts.push_back(box.Text);
    return texts;
}
