#pragma once
// The window of "为什么是这个金额？": the explanation of one fee line, with
// 打印 (the print preview of the sentences) and 关闭.
#include <QDialog>

#include "fees/explain.h"

class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;

namespace xm {

class Session;

class Tfrm_feeexplain : public QDialog {
    Q_OBJECT
public:
    Tfrm_feeexplain(Session& session, const fees::FeeExplanation& e, QWidget* parent = nullptr);

    // The print preview of the explanation (one sentence a row, the title above).
    void print();
    // What is printed: one row per sentence.
    const QStandardItemModel* printModel() const { return model_; }

    QPlainTextEdit* text;
    QPushButton *btnPrint, *btnClose;

private:
    Session& session_;
    fees::FeeExplanation explanation_;
    QStandardItemModel* model_;
};

// Shows the explanation in a window of its own (deleted when closed).
QDialog* showFeeExplanation(Session& session, const fees::FeeExplanation& e, QWidget* parent);

}  // namespace xm
