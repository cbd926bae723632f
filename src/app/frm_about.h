#pragma once
// The About box.
#include <QDialog>

class QPushButton;

namespace xm {

class Tfrm_about : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_about(QWidget* parent = nullptr);
    QPushButton* btClose;
    QPushButton* btUpgrade;
};

// The maker's web site opened by the About box.
inline const QString kMakerSite = QStringLiteral("https://www.example.com/");

}  // namespace xm
