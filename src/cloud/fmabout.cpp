/*
 * Builds the about box from layouts. A white header holds the picture and brand text, a framed
 * panel holds the version and the home page and support mail links, and a bottom row holds a
 * download link and OK. Link texts come from the service settings, or from default settings when
 * no options are loaded. The home page and mail links open through the platform shell and close
 * the box. The download link opens a separate window and leaves the box open.
 */
#include "fmabout.h"

#include "core/broadcast.h"
#include "core/controller.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/messages.h"
#include "core/noteoptions.h"
#include "dialogparts.h"
#include "fmqrcodedl.h"
#include "platform/platform.h"
#include "servicerequests.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFmAbout::TFmAbout(QWidget* parent) : QDialog(parent) {
    // CustomizeWindowHint with only the title and close hints leaves the box without minimise or
    // maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    const TServiceSettings service = NoteOptions ? NoteOptions->Service() : TServiceSettings();
    setWindowTitle(QStringLiteral("About Pimo Note"));

    pnlHeader = new QWidget(this);
    // autoFillBackground is what makes the white palette get painted behind the header.
    pnlHeader->setAutoFillBackground(true);
    QPalette white = pnlHeader->palette();
    white.setColor(QPalette::Window, Qt::white);
    pnlHeader->setPalette(white);
    imgHeader = new QLabel(pnlHeader);
    imgHeader->setPixmap(PimoPicture(48));
    lblBrand = new QLabel(pnlHeader);
    lblBrand->setText(QString::fromUtf8("<span style=\"font-size:17pt; font-weight:bold\">Pimo "
                                        "Note</span><br><span style=\"color:#806a10\">Pimo便签 · "
                                        "notes on your desktop</span>"));
    auto* header = new QHBoxLayout(pnlHeader);
    header->setContentsMargins(18, 12, 18, 12);
    header->setSpacing(14);
    header->addWidget(imgHeader);
    header->addWidget(lblBrand, 1);

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    lblProductName = new QLabel(QStringLiteral("Pimo Note"), frame);
    QFont bold = lblProductName->font();
    bold.setBold(true);
    lblProductName->setFont(bold);
    lblVersion = new QLabel(GetAppVersion(), frame);
    lblTitleHomePage = new QLabel(QStringLiteral("Home Page:"), frame);
    // The texts shown come from the settings copied above, while the click handlers read
    // NoteOptions again when clicked.
    lblHomePage = MakeLinkLabel(frame, [this] { lblHomePageClick(); });
    SetLinkText(lblHomePage, service.NoteSiteUrl());
    lblTitleEmail = new QLabel(QStringLiteral("Email:"), frame);
    Label2 = MakeLinkLabel(frame, [this] { Label2Click(); });
    SetLinkText(Label2, service.SupportEmail());
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(14, 10, 14, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    auto* name = new QHBoxLayout;
    name->setSpacing(10);
    name->addWidget(lblProductName);
    name->addWidget(lblVersion);
    name->addStretch();
    grid->addLayout(name, 0, 0, 1, 2);
    grid->addWidget(lblTitleHomePage, 1, 0);
    grid->addWidget(lblHomePage, 1, 1);
    grid->addWidget(lblTitleEmail, 2, 0);
    grid->addWidget(Label2, 2, 1);
    grid->setColumnStretch(1, 1);

    Label5 = MakeLinkLabel(this, [this] { Label5Click(); });
    SetLinkText(Label5, QString::fromUtf8("Android版下載"), QColor(Qt::blue));
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label5);
    bottom->addStretch();
    bottom->addWidget(OKButton);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(14, 12, 14, 12);
    body->setSpacing(12);
    body->addWidget(frame);
    body->addLayout(bottom);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlHeader);
    layout->addLayout(body);

    // Its handler changes nothing: the box keeps the texts above.
    SendNoteMessage(this, WM_UPDATELANGUAGE);
    // Activating the layout first makes sizeHint reflect the finished contents. The width is at
    // least 380, and the size is fixed before centring, so the centre uses the final size.
    layout->activate();
    setFixedSize(qMax(380, sizeHint().width()), sizeHint().height());
    CenterOnScreen(this);
}

bool TFmAbout::event(QEvent* e) {
    // Every note message, WM_UPDATELANGUAGE included, is swallowed; other events go to QDialog.
    if (e->type() != TNoteMessage::EventType()) return QDialog::event(e);
    return true;
}

void TFmAbout::lblHomePageClick() {
    // Without options nothing opens, but the box still closes.
    if (NoteOptions) Platform::ShellOpen(HomePageUrl(NoteOptions->Service(), GetAppVersion()));
    accept();
}

void TFmAbout::Label2Click() {
    if (NoteOptions) Platform::ShellOpen(SupportMailUrl(NoteOptions->Service()));
    accept();
}

// The window's parent is the main form when a controller exists, and none otherwise.
void TFmAbout::Label5Click() {
    // The download page opens beside the box, which stays open.
    (new TFmQrcodeDl(MainController ? MainController->MainForm() : nullptr))->show();
}
