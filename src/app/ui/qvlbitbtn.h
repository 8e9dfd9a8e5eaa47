#pragma once
#include <QPushButton>

// The button of the result form view's navigation panel: a picture button
// that adds nothing of its own.
class TQvlBitBtn : public QPushButton
{
    Q_OBJECT
public:
    explicit TQvlBitBtn(QWidget *owner = nullptr);
    ~TQvlBitBtn() override;
};
