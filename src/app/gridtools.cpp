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

QString askSaveFileName(QWidget* parent, const QString& proposed, const QString& filter) {
    if (g_saveNameOverride) return *g_saveNameOverride;
    // Replacing an existing file is asked by the caller, once.
    return QFileDialog::getSaveFileName(parent, QString(), proposed, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString exportGridToXls(const QAbstractItemModel* model, const QString& suffix, QWidget* parent) {
    if (!model) return {};
    const QString proposed = app().dwmc + suffix;
    const QString chosen = askSaveFileName(parent, proposed, QStringLiteral("*.xls"));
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
    for (int c = 0; c < cols; ++c) {
        const QVariant header = model->headerData(c, Qt::Horizontal, Qt::DisplayRole);
        w.setCell(0, c, header);
        // Counts and amounts go out as numbers a spreadsheet can add up; codes
        // that only look like numbers (student, receipt, telephone numbers)
        // and columns with any other text stay text.
        const bool codes = xls::isCodeHeader(header.toString());
        bool numbers = !codes;
        for (int r = 0; r < rows && numbers; ++r) {
            const QVariant v = model->data(model->index(r, c), Qt::DisplayRole);
            if (v.typeId() == QMetaType::QString && !v.toString().trimmed().isEmpty() &&
                !xls::plainNumber(v.toString()))
                numbers = false;
        }
        for (int r = 0; r < rows; ++r) {
            QVariant v = model->data(model->index(r, c), Qt::DisplayRole);
            if (v.typeId() == QMetaType::QString) {
                if (numbers) {
                    if (const auto n = xls::plainNumber(v.toString())) v = *n;
                }
            } else if (codes && (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong ||
                                 v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::ULongLong)) {
                v = v.toString();  // a code held as a number is still a code
            }
            w.setCell(r + 1, c, v);
        }
    }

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
