/*
 * Picks the updater's texts by language: 2052 fills the Chinese set and any other value the
 * English set, each assigning every field. FillIn later puts a value into the single %s that
 * Question and Md5Mismatch carry.
 */
#include "updatetexts.h"

TUpdateTexts LoadUpdateTexts(int langId) {
    TUpdateTexts t;
    // Only this exact value switches language; the early return keeps the English assignments
    // below from overwriting the Chinese ones.
    if (langId == 2052) {
        t.DownloadInfoFailed = QStringLiteral("下载更新信息错误！");
        t.Question = QStringLiteral("%s 有新版本了，是否更新？");
        t.UpdateCaption = QStringLiteral("更新");
        t.StopCaption = QStringLiteral("停止更新");
        t.CancelCaption = QStringLiteral("取消");
        t.IgnoreCaption = QStringLiteral("对此版本不再提醒");
        t.ColFileName = QStringLiteral("文件名");
        t.ColFileSize = QStringLiteral("文件大小");
        t.ColLocalVersion = QStringLiteral("当前版本");
        t.ColNewVersion = QStringLiteral("新版本");
        t.UpdateFinished = QStringLiteral("更新完成！");
        t.Md5Mismatch = QStringLiteral("下载 [%s] 失败，MD5错误，请重新尝试！");
        t.UpdateFailed = QStringLiteral("更新失败！");
        t.UserCancelled = QStringLiteral("用户取消更新。");
        t.NewestVersion = QStringLiteral("当前已是最新版本！");
        // The two adjacent literals join into one string at compile time.
        t.NotSecure = QStringLiteral("更新信息既不是通过安全连接 (HTTPS) 获取的，也没有签名，"
                                     "因此没有安装任何文件。");
        t.BadSignature = QStringLiteral("更新信息的签名缺失或无效，因此没有安装任何文件。");
        return t;
    }
    t.DownloadInfoFailed = QStringLiteral("Failed to download update information!");
    t.Question = QStringLiteral("%s has new version, update now?");
    t.UpdateCaption = QStringLiteral("Update");
    t.StopCaption = QStringLiteral("Stop");
    t.CancelCaption = QStringLiteral("Cancel");
    t.IgnoreCaption = QStringLiteral("Ignore This Version");
    t.ColFileName = QStringLiteral("File Name");
    t.ColFileSize = QStringLiteral("File Size");
    t.ColLocalVersion = QStringLiteral("Local Version");
    t.ColNewVersion = QStringLiteral("New Version");
    t.UpdateFinished = QStringLiteral("Update finished!");
    t.Md5Mismatch =
        QStringLiteral("Failed to download %s, the MD5 value is not right. Please try again!");
    t.UpdateFailed = QStringLiteral("Failed to update!");
    t.UserCancelled = QStringLiteral("User cancelled.");
    t.NewestVersion = QStringLiteral("You are using the newest version now.");
    t.NotSecure = QStringLiteral("The update information was neither fetched over a secure "
                                 "connection (HTTPS) nor signed, so nothing was installed.");
    t.BadSignature = QStringLiteral("The signature of the update information is missing or not "
                                    "valid, so nothing was installed.");
    return t;
}

// Replaces only the first %s; a text without one comes back unchanged, and a second %s stays
// literal. For example, Md5Mismatch filled with "a.exe" gives "Failed to download a.exe, the MD5
// value is not right. Please try again!".
QString FillIn(const QString& text, const QString& value) {
    QString out = text;
    const int at = out.indexOf(QLatin1String("%s"));
    if (at >= 0) out.replace(at, 2, value);
    return out;
}
