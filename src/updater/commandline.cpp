#include "commandline.h"

TUpdateArgs ParseUpdateArgs(const QStringList& args) {
    TUpdateArgs result;
    if (args.size() > 1) result.HostName = args.at(1).trimmed();
    for (const QString& raw : args) {
        const QString arg = raw.trimmed();
        if (arg == QLatin1String("-show")) result.ShowMode = true;
        if (!arg.contains(QLatin1String("-p"))) continue;
        QString rest = arg;
        rest.remove(QLatin1String("-p"));
        bool ok = false;
        const uint pid = rest.toUInt(&ok, 10);
        // The last argument with "-p" wins, also when it holds no number.
        result.HostProcess = ok ? pid : 0;
    }
    return result;
}
