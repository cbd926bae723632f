#pragma once
// 幼儿立户管理: the child record editor. The caller sets edits (1 new, 2 change,
// 3 view) and, for 2 and 3, the child's student number, then shows it modally.
#include <QDialog>
#include <QImage>

class QLineEdit;
class QRadioButton;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QTableWidget;
class QPushButton;

namespace xm {

class Session;

class Tfrm_yeedit : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_yeedit(Session& session, QWidget* parent = nullptr);

    int edits = 1;       // 1 new child, 2 change, 3 view only
    QString xh;          // the child shown in modes 2 and 3

    // Prepares the dialog for its mode (done on the first show; tests call it directly).
    void prepare();

    // Handlers, public so that the child management screen and tests can drive them.
    void savexx();
    void njChange();
    void yesfzhExit();
    QString get_sfgl() const;
    void setPicture(const QImage& image);
    bool loadPictureFile(const QString& file);
    const QImage& picture() const { return picture_; }

    // Controls.
    QLineEdit *username, *userxh, *yesfzh, *csny, *rysj, *jg, *mq, *jzsfzh, *jzgzdw, *sj, *jtdz, *email, *kqid, *bydh,
        *bydh2;
    QRadioButton *nr, *lr, *dzf, *dzfNo, *ybf, *ybfNo, *jkdaf, *jkdafNo;
    QComboBox *mz, *nj, *bj;
    QDoubleSpinBox* zkl;
    QDoubleSpinBox* qcqf;  // 期初欠费, yuan
    QLabel* photo;
    QTableWidget* jfgrid;
    QPushButton *btnSave, *btnClose, *btnPhoto, *btnCamera;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    Session& session_;
    // The snapshot of the camera window (a null image when none was taken).
    bool canTakePhoto() const;
    QImage takePhoto();
    void loadbjnj();
    void loadmz();
    bool showxx();
    void loadjfxm(const QString& grade, const QString& sfgl);
    void clearyexx();
    void setename(bool readOnly);

    bool prepared_ = false;
    bool loading_ = false;
    QImage picture_;
};

}  // namespace xm
