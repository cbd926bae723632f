#pragma once
// 对账单格式: the column layout of a bank's statement, saved by name in the
// database so that every seat reads the bank's files the same way. The
// statement open in 收款对账 is shown; the clerk picks the row holding the
// column names and, for each field (date, amount or the column of money
// received, the 收/支 column and its word for money received, payer, remark,
// transaction number), the column holding it. A guess from the usual names
// fills the fields first.
#include <QDialog>

#include "reconcile/statement.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace xm {

class Session;

class Tfrm_dzgs : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    // rows: the statement open (empty: none; the column names are then typed).
    Tfrm_dzgs(Session& session, QWidget* parent = nullptr, const reconcile::StatementRows& rows = {});

    // The row (index into the rows shown, from 0) holding the column names:
    // the column lists offer its cells, the fields are guessed from them.
    void setHeaderRow(int index);
    // Shows the layout saved under name.
    void loadLayout(const QString& name);
    // The layout as the fields show it.
    reconcile::ColumnLayout layout() const;
    // 保存: saves the layout under its name (replacing one of that name).
    // False with the message shown.
    bool save();
    // 删除: removes the layout named (after a question).
    bool removeLayout();
    // The name last saved here (empty: none).
    const QString& savedName() const { return saved_; }

    QComboBox *cbName, *cbDate, *cbAmount, *cbCredit, *cbDirection, *cbPayer, *cbRemark, *cbNumber, *cbWay;
    QLineEdit* edReceivedWord;
    QSpinBox* sbHeader;
    QTableWidget* preview;
    QPushButton *btnSave, *btnDelete, *btnClose;

private:
    void fillNames();
    QVector<QComboBox*> columnBoxes() const;
    reconcile::StatementRows rows_;
    QString saved_;
};

}  // namespace xm
