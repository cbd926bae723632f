#pragma once
// 车辆管理: the vehicle screen (a list of icons, one per vehicle) and the
// vehicle dialog (车辆信息维护) with the refuel records and their totals.
#include <QDialog>
#include <QImage>
#include <QWidget>
#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace xm {

class Session;

class WidthMemory;

// Shows the vehicle sheet of a plate: in the preview (preview true) or
// through the printer dialog. True only when it was printed.
bool showVehicleSheet(Session& session, const QString& plate, bool preview, QWidget* parent);

class Tfrm_cledit : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    // New mode when plate is empty, otherwise change mode for that vehicle.
    explicit Tfrm_cledit(Session& session, const QString& plate = {}, QWidget* parent = nullptr);
    ~Tfrm_cledit() override;
    bool isNew() const { return newMode_; }

    void save();       // 保存
    void refuel();     // 加油
    void print();      // 打印
    void loadRefuels();
    bool setPhoto(const QString& file);  // 导入车辆照片...

    QLineEdit *cphm, *scdh, *sjxm, *sjdh, *jyje, *bz;
    QDateEdit *jysj, *gcsj;
    QComboBox* cllb;
    QLabel* photo;
    QTableWidget* refuels;
    QLabel *monthTotal, *yearTotal;
    QPushButton *btnPhoto, *btnRefuel, *btnSave, *btnPrint, *btnClose;

private:
    void showPhoto();
    bool newMode_;
    QImage image_;
    bool imageChanged_ = false;
    WidthMemory* widths_;
};

class Tfrm_clgl : public QWidget {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    // Shows the vehicle sheet (showVehicleSheet); tests watch it here.
    std::function<bool(const QString& plate, bool preview, QWidget* parent)> printSheet;
    explicit Tfrm_clgl(Session& session, QWidget* parent = nullptr);

    void load();              // the vehicles, the first one selected
    QString currentPlate() const;
    void addVehicle();        // 增加
    void editVehicle();       // 修改 / double click
    void printVehicle();      // 打印
    void deleteVehicle();     // 删除
    QString exportList();     // 导出..
    void closeScreen();       // 关闭: the screen is destroyed

    QListWidget* list;
    QPushButton *btnAdd, *btnEdit, *btnClose, *btnPrint, *btnDelete, *btnExport;

protected:
    void showEvent(QShowEvent* e) override;
};

}  // namespace xm
