#include "app/gridtools.h"

#include <QAbstractItemModel>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>

#include "app/frm_preview.h"
#include "common/appstate.h"
#include "common/head.h"
#include "common/messages.h"
#include "common/xls.h"

namespace xm {

namespace {
const QString* g_saveNameOverride = nullptr;

// Opening the written file starts another program; not wanted when there is
// no screen (tests, scripted runs).
bool mayOpenFiles() {
    if (qEnvironmentVariableIsSet("XM_NO_OPEN")) return false;
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen")) return false;
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
    return true;
}
}  // namespace

void setSaveFileNameOverride(const QString* name) { g_saveNameOverride = name; }

QString exportGridToXls(const QAbstractItemModel* model, const QString& suffix, QWidget* parent) {
    if (!model) return {};
    const QString proposed = app().dwmc + suffix;
    QString chosen;
    if (g_saveNameOverride)
        chosen = *g_saveNameOverride;
    else
        // Replacing an existing file is asked below, once.
        chosen = QFileDialog::getSaveFileName(parent, QString(), proposed, QStringLiteral("*.xls"), nullptr,
                                              QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty()) return {};

    // The suffix is added only when the chosen name does not carry it already.
    QString file = chosen;
    if (!file.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive)) file += QLatin1String(".xls");

    if (QFileInfo::exists(file) &&
        !askQuestion(QStringLiteral("文件已存在，要替换吗？"), QStringLiteral("询问"), MsgIcon::Question))
        return {};

    const int rows = model->rowCount(), cols = model->columnCount();
    if (rows + 1 > XlsWriter::kMaxRows || cols > XlsWriter::kMaxColumns) {
        showMessage(QStringLiteral("导出失败：表格超出 Excel 97 文件的容量（最多 %1 行、%2 列）。")
                        .arg(XlsWriter::kMaxRows)
                        .arg(XlsWriter::kMaxColumns),
                    QStringLiteral("错误"), MsgIcon::Error);
        return {};
    }

    XlsWriter w;
    for (int c = 0; c < cols; ++c) w.setCell(0, c, model->headerData(c, Qt::Horizontal, Qt::DisplayRole));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) w.setCell(r + 1, c, model->data(model->index(r, c), Qt::DisplayRole));

    // The file is replaced only once the new one is complete, so a failed
    // write leaves an existing file as it was.
    QString error;
    if (!w.save(file, &error)) {
        showMessage(QStringLiteral("导出失败，文件“%1”无法写入：%2").arg(QFileInfo(file).fileName(), error),
                    QStringLiteral("错误"), MsgIcon::Error);
        return {};
    }
    showMessage(QStringLiteral("导出成功！"), QStringLiteral("信息提示"), MsgIcon::Information);
    if (mayOpenFiles()) openurl(file);
    return file;
}

void previewGrid(const QAbstractItemModel* model, const QString& title, int titlePointSize, QWidget* parent) {
    GridPrintOptions o;
    o.title = title;
    o.titlePointSize = titlePointSize;
    FrmPreview dlg(GridSnapshot::fromModel(model), o, parent);
    dlg.setWindowState(dlg.windowState() | Qt::WindowMaximized);
    dlg.exec();
}

}  // namespace xm
