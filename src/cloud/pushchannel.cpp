#include "pushchannel.h"

#include "pushframes.h"

#include "core/globals.h"
#include "core/noteoptions.h"
#include "platform/platform.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {

// A frame is at most a header and its largest payload; frames asked for
// while connecting wait, but not without end.
constexpr int kMaxPendingFrames = 16;
constexpr int kReadSize = 255;

} // namespace

TPushChannel::TPushChannel(QObject* parent) : QObject(parent) {
    tmrSocket.setInterval(50000);
    connect(&tmrSocket, &QTimer::timeout, this, &TPushChannel::tmrSocketTimer);
    FConnectTimer.setSingleShot(true);
    connect(&FConnectTimer, &QTimer::timeout, this, [this] {
        // Nobody answered in time: the next tick tries again.
        CloseClientSock();
    });
}

TPushChannel::~TPushChannel() {
    CloseClientSock();
}

quint32 TPushChannel::Tick() const {
    return quint32(FTick ? FTick() : Platform::TickCount());
}

QString TPushChannel::PcId() const {
    return NoteOptions ? NoteOptions->configPcID() : QString();
}

void TPushChannel::SetServer(const QString& host, quint16 port) {
    PushServerHost = host;
    PushServerPort = port;
}

bool TPushChannel::IsConnected() const {
    return ClientSocket && ClientSocket->state() == QAbstractSocket::ConnectedState;
}

void TPushChannel::CreateClientSock() {
    if (CurrentUserId == 0 || !NoteOptions || NoteOptions->configUserName().isEmpty()) return;
    if (ClientSocket) CloseClientSock();
    const QHostAddress address(PushServerHost);
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol) return;
    ClientSocket = new QTcpSocket(this);
    ClientSocket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    QTcpSocket* socket = ClientSocket;
    connect(socket, &QTcpSocket::connected, this, &TPushChannel::Connected);
    connect(socket, &QTcpSocket::readyRead, this, &TPushChannel::SockReceive);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (socket == ClientSocket) CloseClientSock();
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
        // A refused or failed connect, or a connection the server closed.
        if (socket == ClientSocket && socket->state() != QAbstractSocket::ConnectedState)
            CloseClientSock();
    });
    FConnectTimer.start(FConnectTimeoutMs);
    socket->connectToHost(address, PushServerPort);
}

void TPushChannel::Connected() {
    FConnectTimer.stop();
    LastPushActivity = Tick();
    const TAccount account = NoteOptions ? NoteOptions->Account() : TAccount();
    ClientSocket->write(
        BuildLoginFrame(FPass, PcId(), CurrentUserId, account.UserName, account.UserPass));
    for (const QByteArray& frame : std::as_const(FPending))
        ClientSocket->write(frame);
    FPending.clear();
}

void TPushChannel::CloseClientSock() {
    FConnectTimer.stop();
    FPending.clear();
    if (!ClientSocket) return;
    QTcpSocket* socket = ClientSocket;
    ClientSocket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void TPushChannel::SendData(const QByteArray& frame) {
    if (!ClientSocket) return;
    if (IsConnected())
        ClientSocket->write(frame);
    else if (FPending.size() < kMaxPendingFrames)
        FPending << frame;
}

void TPushChannel::SendCloseData(int waitMs) {
    if (!IsConnected() || !NoteOptions) return;
    ClientSocket->write(BuildLogoutFrame(FPass, PcId(), NoteOptions->configUserID()));
    // The program ends right after: the goodbye goes out first, bounded.
    ClientSocket->waitForBytesWritten(waitMs);
}

void TPushChannel::SendNoteChanged(const QString& noteId) {
    if (!NoteOptions) return;
    SendData(BuildNoteChangedFrame(FPass, PcId(), NoteOptions->configUserID(), noteId));
}

void TPushChannel::tmrSocketTimer() {
    if (CurrentUserId == 0 || !NoteOptions || NoteOptions->configUserName().isEmpty()) return;
    // Unsigned, so the wrap of the tick count does no harm.
    if (!ClientSocket || quint32(Tick() - LastPushActivity) > 300000u) CreateClientSock();
    SendData(BuildKeepAliveFrame(FPass, PcId(), KeepAliveRandom()));
}

void TPushChannel::SockReceive() {
    // Frames are not put together across reads: only the start of what one
    // read returns counts, and what follows it in that read is dropped.
    while (ClientSocket && ClientSocket->bytesAvailable() > 0) {
        const QByteArray block = ClientSocket->read(kReadSize);
        switch (ParseReceivedBlock(block, FPass)) {
        case TPushAction::NotesChanged:
            emit NotesChanged();
            break;
        case TPushAction::KeepAlive:
            LastPushActivity = Tick();
            break;
        case TPushAction::Ignore:
            break;
        }
    }
}
