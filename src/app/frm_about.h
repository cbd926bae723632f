#pragma once
// The About box.
#include <QDialog>

class QPushButton;

namespace xm {

class Session;

class Tfrm_about : public QDialog {
    Q_OBJECT
    Session& session_;  // the session this window works for
public:
    explicit Tfrm_about(Session& session, QWidget* parent = nullptr);
    QPushButton* btClose;
    QPushButton* btUpgrade;
};

// The maker's web site opened by the About box.
inline const QString kMakerSite = QStringLiteral("https://www.example.com/");

}  // namespace xm
