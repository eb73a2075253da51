#pragma once
// Shared pieces of the end-to-end tests, which drive the real executable in a
// real X display: a private home and preferences folder, a page server on
// 127.0.0.1, the X connection for finding, sampling and moving windows.
//
// Needs DISPLAY (the suite runs under Xvfb without a window manager, so the
// program's top-level window is a child of the root window and its frame
// position is its X position).

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <source_location>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

// Xlib last: its macros (None, Bool, Status, ...) would spoil the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Readable failure messages for Qt strings (found by argument lookup).
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QRect& r, std::ostream* out) {
  *out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace e2e {

// ---------------------------------------------------------------------------
// Waiting while Qt's events (the test server, the child process) are served.

inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (true) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (done()) return true;
    if (deadline.hasExpired()) return false;
    QThread::msleep(20);
  }
}

inline constexpr int kStartTimeoutMs = 60000;  // web engine cold start and first paint
inline constexpr int kExitTimeoutMs = 30000;

// The menu bar's height depends on style and fonts; it is taken from the
// window's height less the content's, within these bounds.
inline constexpr int kMinMenuBar = 15;
inline constexpr int kMaxMenuBar = 60;

// ---------------------------------------------------------------------------
// A page server on 127.0.0.1: every GET gets the same page, one solid colour.

struct Rgb {
  int r, g, b;
};
inline constexpr Rgb kPageColour{0x2e, 0x8b, 0x57};
// The page every GET gets unless a test sets another.
inline const QByteArray kSolidPage =
    "<!DOCTYPE html><html style=\"background:#2e8b57\"><head><title>Page Title</title></head>"
    "<body style=\"margin:0;background:#2e8b57\"></body></html>";

class PageServer {
 public:
  PageServer() {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) Serve(socket);
    });
  }
  bool Start() { return server_.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0); }
  quint16 Port() const { return server_.serverPort(); }
  // Request lines as received, e.g. "GET /Some/Page?Q=1 HTTP/1.1".
  const QStringList& Requests() const { return requests_; }
  // Replaces the page every GET gets (the solid page colour by default).
  void SetPage(const QByteArray& html) { page_ = html; }
  bool Received(const QString& method, const QString& target) const {
    for (const QString& line : requests_)
      if (line.startsWith(method + QLatin1Char(' ') + target + QLatin1Char(' '))) return true;
    return false;
  }

 private:
  void Serve(QTcpSocket* socket) {
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
      buffer->append(socket->readAll());
      if (!buffer->contains("\r\n\r\n")) return;
      requests_.append(QString::fromLatin1(buffer->left(buffer->indexOf("\r\n"))));
      buffer->clear();
      const QByteArray body = page_;
      socket->write("HTTP/1.1 200 OK\r\n"
                    "Content-Type: text/html; charset=utf-8\r\n"
                    "Cache-Control: no-store\r\n"
                    "Connection: close\r\n"
                    "Content-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n" + body);
      socket->disconnectFromHost();
    });
  }

  QTcpServer server_;
  QStringList requests_;
  QByteArray page_ = kSolidPage;
};

// ---------------------------------------------------------------------------
// The X display.

inline int g_xErrors = 0;
inline int CountXError(Display*, XErrorEvent*) {
  // Windows come and go while the tree is walked; such errors are expected.
  ++g_xErrors;
  return 0;
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

struct Image {
  int x = 0, y = 0, width = 0, height = 0;  // on the root window
  std::vector<unsigned char> rgb;
  Rgb At(int px, int py) const {
    const size_t i = (size_t(py - y) * size_t(width) + size_t(px - x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

class X {
 public:
  explicit X(Display* d) : d_(d) {}

  QString Title(::Window w) const {
    const Atom netName = XInternAtom(d_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d_, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString title;
    if (XGetWindowProperty(d_, w, netName, 0, 4096, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
      if (type == utf8 && format == 8) title = QString::fromUtf8(reinterpret_cast<char*>(data), int(count));
      XFree(data);
    }
    if (title.isEmpty()) {
      char* name = nullptr;
      if (XFetchName(d_, w, &name) && name) {
        title = QString::fromLocal8Bit(name);
        XFree(name);
      }
    }
    return title;
  }

  std::optional<long> Pid(::Window w) const {
    const Atom pidAtom = XInternAtom(d_, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<long> pid;
    if (XGetWindowProperty(d_, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
      if (format == 32 && count == 1) pid = *reinterpret_cast<long*>(data);
      XFree(data);
    }
    return pid;
  }

  // A mapped window of process `pid` titled `title`, among the root's
  // children and theirs, down to the client windows that a window manager
  // puts inside its frames.
  ::Window FindViewable(const QString& title, qint64 pid) const {
    return Search(DefaultRootWindow(d_), title, pid, 4);
  }

  // The frame that a window manager draws around `w`: its left, right, top
  // and bottom thickness (_NET_FRAME_EXTENTS), or none without one.
  std::optional<QMargins> FrameExtents(::Window w) const {
    const auto values = Cardinals(w, "_NET_FRAME_EXTENTS", 4);
    if (values.size() != 4) return std::nullopt;
    return QMargins(int(values[0]), int(values[2]), int(values[1]), int(values[3]));
  }

  // The window that the window manager has made active (_NET_ACTIVE_WINDOW),
  // 0 for none.
  ::Window ActiveWindow() const {
    const auto values = Cardinals(DefaultRootWindow(d_), "_NET_ACTIVE_WINDOW", 1, XA_WINDOW);
    return values.size() == 1 ? ::Window(values[0]) : 0;
  }

  // Whether the window manager offers `w` a maximise button (Openbox lists
  // what the user may do with a window in _NET_WM_ALLOWED_ACTIONS).
  bool MayMaximize(::Window w) const { return Allows(w, "_NET_WM_ACTION_MAXIMIZE_VERT"); }
  // Whether it offers `w` a close box.
  bool MayClose(::Window w) const { return Allows(w, "_NET_WM_ACTION_CLOSE"); }

  // Whether `w` is on the screen (mapped, and so are its parents); false
  // for a window that is gone.
  bool Viewable(::Window w) const {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(d_, w, &attributes) && attributes.map_state == IsViewable;
  }

  // The window that `w` stands over (WM_TRANSIENT_FOR), 0 for none.
  ::Window TransientFor(::Window w) const {
    ::Window owner = 0;
    return XGetTransientForHint(d_, w, &owner) ? owner : 0;
  }

  // The window that has the keyboard focus, where a key that the user
  // presses goes; 0 for none.
  ::Window FocusedWindow() const {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d_, &focus, &revert);
    return focus == PointerRoot ? 0 : focus;
  }

  // What the user does when clicking a window: the window manager is asked
  // to make `w` the active window.
  void Activate(::Window w) const {
    AskWindowManager(w, "_NET_ACTIVE_WINDOW", {2 /* as the user asks */, CurrentTime, 0, 0});
  }

  // What the user does with the maximise button: the window manager is
  // asked to maximise `w` both ways.
  void Maximize(::Window w) const {
    AskWindowManager(w, "_NET_WM_STATE",
                     {1 /* add */, long(XInternAtom(d_, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
                      long(XInternAtom(d_, "_NET_WM_STATE_MAXIMIZED_HORZ", False)), 1 /* as the user asks */});
  }

  std::optional<Geometry> GeometryOf(::Window w) const {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d_, w, &attributes)) return std::nullopt;
    int x = 0, y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(d_, w, DefaultRootWindow(d_), 0, 0, &x, &y, &child)) return std::nullopt;
    return Geometry{x, y, attributes.width, attributes.height};
  }

  // What the screen shows in a rectangle of the root window (clipped to it).
  Image Grab(Geometry area) const {
    const int sw = DisplayWidth(d_, DefaultScreen(d_));
    const int sh = DisplayHeight(d_, DefaultScreen(d_));
    Image image;
    image.x = std::max(0, area.x);
    image.y = std::max(0, area.y);
    image.width = std::min(sw, area.x + area.width) - image.x;
    image.height = std::min(sh, area.y + area.height) - image.y;
    if (image.width <= 0 || image.height <= 0) return Image{};
    XImage* xi = XGetImage(d_, DefaultRootWindow(d_), image.x, image.y, unsigned(image.width),
                           unsigned(image.height), AllPlanes, ZPixmap);
    if (!xi) return Image{};
    image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
    size_t i = 0;
    for (int row = 0; row < image.height; ++row) {
      for (int col = 0; col < image.width; ++col) {
        const unsigned long p = XGetPixel(xi, col, row);
        image.rgb[i++] = Channel(p, xi->red_mask);
        image.rgb[i++] = Channel(p, xi->green_mask);
        image.rgb[i++] = Channel(p, xi->blue_mask);
      }
    }
    XDestroyImage(xi);
    return image;
  }

  Image GrabScreen() const {
    return Grab({0, 0, DisplayWidth(d_, DefaultScreen(d_)), DisplayHeight(d_, DefaultScreen(d_))});
  }

  // What the window system does when the user drags the window or its edge.
  void Configure(::Window w, std::optional<QPoint> moveTo, std::optional<QSize> size) const {
    if (moveTo && size)
      XMoveResizeWindow(d_, w, moveTo->x(), moveTo->y(), unsigned(size->width()), unsigned(size->height()));
    else if (moveTo)
      XMoveWindow(d_, w, moveTo->x(), moveTo->y());
    else if (size)
      XResizeWindow(d_, w, unsigned(size->width()), unsigned(size->height()));
    XFlush(d_);
  }

  // A key pressed and released while `w` has the keyboard focus, with the
  // modifier `state` (ShiftMask, ControlMask, Mod1Mask for Alt) held.
  void Key(::Window w, KeySym key, unsigned state = 0) const {
    XKeyEvent event{};
    event.display = d_;
    event.window = w;
    event.root = DefaultRootWindow(d_);
    event.time = CurrentTime;
    event.x = event.y = event.x_root = event.y_root = 1;
    event.same_screen = True;
    event.state = state;
    event.keycode = XKeysymToKeycode(d_, key);
    event.type = KeyPress;
    XSendEvent(d_, w, True, KeyPressMask, reinterpret_cast<XEvent*>(&event));
    event.type = KeyRelease;
    XSendEvent(d_, w, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&event));
    XFlush(d_);
  }

  // Types printable ASCII text into `w`, with Shift where the keyboard
  // needs it for a character.
  void Type(::Window w, const QString& text) const {
    for (const QChar c : text) {
      const KeySym key = c == QLatin1Char(' ') ? XK_space : KeySym(c.unicode());
      const KeyCode code = XKeysymToKeycode(d_, key);
      int perCode = 0;
      KeySym* syms = XGetKeyboardMapping(d_, code, 1, &perCode);
      const bool shifted = syms && perCode > 1 && syms[0] != key && syms[1] == key;
      if (syms) XFree(syms);
      Key(w, key, shifted ? ShiftMask : 0);
    }
  }

  // What the window system sends when the user clicks the close button.
  void RequestClose(::Window w) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(d_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d_, w, False, NoEventMask, &event);
    XFlush(d_);
  }

 private:
  // A request about `w` to the window manager, as a client message to the
  // root window.
  void AskWindowManager(::Window w, const char* message, std::array<long, 4> data) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(d_, message, False);
    event.xclient.format = 32;
    for (size_t i = 0; i < data.size(); ++i) event.xclient.data.l[i] = data[i];
    XSendEvent(d_, DefaultRootWindow(d_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(d_);
  }

  bool Allows(::Window w, const char* action) const {
    const Atom wanted = XInternAtom(d_, action, False);
    for (unsigned long allowed : Cardinals(w, "_NET_WM_ALLOWED_ACTIONS", 64, XA_ATOM))
      if (allowed == wanted) return true;
    return false;
  }

  std::vector<unsigned long> Cardinals(::Window w, const char* property, long count,
                                       Atom kind = XA_CARDINAL) const {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(d_, w, XInternAtom(d_, property, False), 0, count, False, kind, &type, &format, &n,
                           &after, &data) == Success &&
        data) {
      if (format == 32) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        values.assign(longs, longs + n);
      }
      XFree(data);
    }
    return values;
  }

  static unsigned char Channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long max = mask >> shift;
    return (unsigned char)(((pixel & mask) >> shift) * 255 / max);
  }

  ::Window Search(::Window parent, const QString& title, qint64 pid, int depth) const {
    ::Window root = 0, up = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d_, parent, &root, &up, &children, &count)) return 0;
    ::Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
      const ::Window w = children[i];
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(d_, w, &attributes)) continue;
      if (attributes.map_state == IsViewable && Title(w) == title) {
        const auto owner = Pid(w);
        if (!owner || *owner == pid) found = w;
      }
      if (!found && depth > 1) found = Search(w, title, pid, depth - 1);
    }
    if (children) XFree(children);
    return found;
  }

  Display* d_;
};

inline bool Near(Rgb a, Rgb b) {
  const int tolerance = 6;
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Share of an even grid of samples (cols x rows) over `area` that show `colour`.
inline double ColourShare(const X& x, Geometry area, Rgb colour, int cols, int rows) {
  const Image image = x.Grab(area);
  if (image.rgb.empty()) return 0;
  int hits = 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const int px = image.x + (image.width - 1) * (2 * c + 1) / (2 * cols);
      const int py = image.y + (image.height - 1) * (2 * r + 1) / (2 * rows);
      if (Near(image.At(px, py), colour)) ++hits;
    }
  }
  return double(hits) / double(cols * rows);
}

inline bool WritePpm(const Image& image, const QString& path) {
  QFile file(path);
  if (image.rgb.empty() || !file.open(QIODevice::WriteOnly)) return false;
  file.write(QStringLiteral("P6\n%1 %2\n255\n").arg(image.width).arg(image.height).toLatin1());
  file.write(reinterpret_cast<const char*>(image.rgb.data()), qint64(image.rgb.size()));
  return file.error() == QFileDevice::NoError;
}

// A window of the program titled `title`, waited for a short while (0 when
// none shows or the program ends first); records no failure.
inline ::Window WaitForTitle(const X& x, QProcess* run, const QString& title, int timeoutMs = 15000) {
  ::Window found = 0;
  WaitUntil(
      [&] {
        found = x.FindViewable(title, run->processId());
        return found != 0 || run->state() == QProcess::NotRunning;
      },
      timeoutMs);
  return found;
}

// ---------------------------------------------------------------------------
// An X server of the test's own: a screen of the size the test needs (a
// laptop's, say), optionally with a window manager (Openbox) that frames,
// places and focuses windows as a desktop does. The test can take it away.

class PrivateDisplay {
 public:
  ~PrivateDisplay() { Kill(); }

  // Starts the server, and the window manager when asked; false when either
  // does not come up.
  bool Start(QSize screen = QSize(1280, 1024), bool windowManager = false) {
    // With -displayfd the server picks a free display and writes its number
    // once it accepts connections.
    server_.setProgram(QStringLiteral("Xvfb"));
    server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"),
                          QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                          QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    server_.start();
    if (!server_.waitForStarted(10000)) return false;
    QByteArray number;
    WaitUntil(
        [&] {
          number += server_.readAllStandardOutput();
          return number.contains('\n') || server_.state() == QProcess::NotRunning;
        },
        20000);
    if (!number.contains('\n')) return false;
    name_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    display_ = XOpenDisplay(name_.toLatin1().constData());
    if (!display_) return false;
    return !windowManager || StartWindowManager();
  }

  const QString& Name() const { return name_; }
  Display* Connection() const { return display_; }

  // The server goes away as when it crashes. The test's own connection is
  // closed first: Xlib would end the test process on a broken one.
  void Kill() {
    if (wm_.state() != QProcess::NotRunning) {
      wm_.kill();
      wm_.waitForFinished(10000);
    }
    if (display_) {
      XCloseDisplay(display_);
      display_ = nullptr;
    }
    if (server_.state() != QProcess::NotRunning) {
      server_.kill();
      server_.waitForFinished(10000);
    }
  }

 private:
  bool StartWindowManager() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name_);
    env.remove(QStringLiteral("XAUTHORITY"));
    wm_.setProcessEnvironment(env);
    wm_.setProgram(QStringLiteral("openbox"));
    wm_.setArguments({QStringLiteral("--sm-disable")});
    wm_.setProcessChannelMode(QProcess::MergedChannels);
    wm_.start();
    if (!wm_.waitForStarted(10000)) return false;
    // Running once it names itself on the root window.
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    return WaitUntil(
        [&] {
          Atom type = 0;
          int format = 0;
          unsigned long count = 0, after = 0;
          unsigned char* data = nullptr;
          const bool found = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False,
                                                XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                             data && count == 1;
          if (data) XFree(data);
          return found || wm_.state() == QProcess::NotRunning;
        },
        20000) &&
           wm_.state() == QProcess::Running;
  }

  QProcess server_;
  QProcess wm_;
  QString name_;
  Display* display_ = nullptr;
};

// ---------------------------------------------------------------------------
// Files.

inline QStringList ReadLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("<cannot read %1>").arg(path)};
  QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

inline bool WriteText(const QString& path, const QByteArray& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

inline unsigned FileMode(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
  return unsigned(info.st_mode & 07777);
}

// The first line of a preferences file.
inline const QString kHeader = QStringLiteral("# Quillon prefs");

// ---------------------------------------------------------------------------
// The fixture: a private home for the program, the page server, the display.

class EndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "e2e_tests";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);  // lives as long as the process
    }
    if (!display_) {
      XSetErrorHandler(CountXError);
      // Held until the process ends: an X server resets when its last client
      // leaves and refuses connections meanwhile, so the connection is not
      // dropped between suites and a refused one is tried again.
      QDeadlineTimer deadline(10000);
      while (!(display_ = XOpenDisplay(nullptr)) && qEnvironmentVariableIsSet("DISPLAY") && !deadline.hasExpired())
        QThread::msleep(100);
    }
    static bool listening = false;
    if (!listening) {
      listening = true;
      ::testing::UnitTest::GetInstance()->listeners().Append(new ScreenshotOnFailure);
    }
  }

  // The screen as it was at a test's first failure, kept in its folder.
  class ScreenshotOnFailure : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { taken_ = false; }
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
      if (!result.failed() || taken_ || !current_ || !current_->x_) return;
      taken_ = true;
      const QString shot = current_->Path("screen-at-failure.ppm");
      if (WritePpm(current_->x_->GrabScreen(), shot)) std::printf("screenshot: %s\n", qPrintable(shot));
    }
    bool taken_ = false;
  };

  void SetUp() override {
    ASSERT_NE(display_, nullptr) << "no X display: run the suite under Xvfb (xvfb-run)";
    x_ = std::make_unique<X>(display_);
    current_ = this;
    ASSERT_TRUE(root_.isValid());
    for (const char* sub : {"home", "config", "data", "cache", "runtime", "bin"})
      ASSERT_TRUE(QDir(root_.path()).mkpath(QString::fromLatin1(sub)));
    ASSERT_TRUE(QFile::setPermissions(Path("runtime"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    ASSERT_TRUE(server_.Start());
    // The default browser of the runs (by the XDG default-application files
    // of their home, and as $BROWSER) writes down what it is given.
    const QString browser = Path("bin/browser");
    ASSERT_TRUE(WriteText(browser, "#!/bin/sh\necho \"$1\" >> '" + Path("browser.log").toUtf8() + "'\n"));
    QFile::setPermissions(browser, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(QDir().mkpath(Path("data/applications")));
    ASSERT_TRUE(WriteText(Path("data/applications/test-browser.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + browser.toUtf8() +
                              " %u\nMimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n"));
    ASSERT_TRUE(WriteText(Path("config/mimeapps.list"),
                          "[Default Applications]\ntext/html=test-browser.desktop\n"
                          "x-scheme-handler/http=test-browser.desktop\nx-scheme-handler/https=test-browser.desktop\n"));
    qputenv("BROWSER", browser.toUtf8());
  }

  // From here on the test's programs run on a display of its own, with a
  // screen of `screen` and, when asked, a window manager; the test's X
  // helpers look there too. Null when it does not come up.
  PrivateDisplay* UsePrivateDisplay(QSize screen, bool windowManager) {
    private_ = std::make_unique<PrivateDisplay>();
    if (!private_->Start(screen, windowManager)) {
      private_.reset();
      return nullptr;
    }
    x_ = std::make_unique<X>(private_->Connection());
    displayName_ = private_->Name();
    return private_.get();
  }

  // From here on the test's programs take their look from the GTK settings
  // `settings` (a settings.ini) in their home, through Qt's GTK platform
  // theme, as on an ordinary desktop. False when the files cannot be written.
  bool UseGtkSettings(const QByteArray& settings) {
    for (const char* folder : {"home/.config/gtk-3.0", "config/gtk-3.0"})
      if (!QDir().mkpath(Path(folder)) || !WriteText(QDir(Path(folder)).filePath(QStringLiteral("settings.ini")), settings))
        return false;
    platformTheme_ = QStringLiteral("gtk3");
    return true;
  }

  // Starts `app` on `display` (a display that the test may take away).
  QProcess* StartOn(const PrivateDisplay& display, const QString& app) {
    const QString saved = displayName_;
    displayName_ = display.Name();
    QProcess* run = Start(app);
    displayName_ = saved;
    return run;
  }

  // Help > Help from the keyboard: Alt opens the menu bar at File, Left
  // wraps round to Help, Down opens it at its first entry, Enter chooses it.
  void ChooseHelp(::Window main) {
    x_->Key(main, XK_Alt_L);
    WaitUntil([] { return false; }, 300);
    x_->Key(main, XK_Left);
    x_->Key(main, XK_Down);
    WaitUntil([] { return false; }, 300);
    x_->Key(main, XK_Return);
  }

  // The addresses handed to the default browser so far.
  QStringList Opened() const {
    return QFileInfo::exists(Path("browser.log")) ? ReadLines(Path("browser.log")) : QStringList();
  }

  void TearDown() override {
    qunsetenv("BROWSER");
    current_ = nullptr;
    if (HasFailure()) {
      root_.setAutoRemove(false);
      std::printf("test folder kept: %s\n", qPrintable(root_.path()));
      std::printf("requests served: %s\n", qPrintable(server_.Requests().join(QStringLiteral(" | "))));
    }
    for (auto& run : runs_) {
      if (run->state() != QProcess::NotRunning) {
        run->kill();
        run->waitForFinished(10000);
      }
      const QByteArray output = run->readAll();
      if (HasFailure() && !output.isEmpty())
        std::printf("--- output of %s ---\n%s\n", qPrintable(run->program()), output.constData());
    }
    runs_.clear();
    if (private_) {
      x_ = std::make_unique<X>(display_);
      displayName_.clear();
      private_.reset();
    }
  }

  QString Path(const char* sub) const { return QDir(root_.path()).filePath(QString::fromLatin1(sub)); }
  QString AppName(const char* host) const {
    return QStringLiteral("%1:%2").arg(QLatin1String(host)).arg(server_.Port());
  }
  QString PrefsFile(const QString& appName) const {
    return QDir(Path("config")).filePath(QStringLiteral("qlon_") + appName.toLower() + QStringLiteral(".ini"));
  }

  // Preferences of `appName` that hold only `password`: the preferences
  // command asks for it first.
  bool WritePasswordOnly(const QString& appName, const QString& password) const {
    return WriteText(PrefsFile(appName), (kHeader + QLatin1Char('\n') + password + QLatin1Char('\t') +
                                          appName.toLower() + QStringLiteral(":password\n"))
                                             .toUtf8());
  }

  // A copy of the program (or of another build of it) under `appName`, with
  // the files shipped beside it.
  QString Install(const QString& appName, const QString& executable = QStringLiteral(QUILLON_EXECUTABLE)) {
    const QFileInfo built(executable);
    const QString target = QDir(Path("bin")).filePath(appName);
    if (QFileInfo::exists(target)) return target;  // installed by an earlier start
    if (!QFile::copy(built.absoluteFilePath(), target)) return {};
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QStringList shipped = built.dir().entryList({QStringLiteral("qlon*.png"), QStringLiteral("quillon.png"),
                                                       QStringLiteral("quillon.html")},
                                                      QDir::Files);
    for (const QString& file : shipped) QFile::copy(built.dir().filePath(file), QDir(Path("bin")).filePath(file));
    return target;
  }

  QProcess* Start(const QString& appName, const QStringList& arguments = {},
                  const QString& executable = QStringLiteral(QUILLON_EXECUTABLE)) {
    const QString program = Install(appName, executable);
    if (program.isEmpty()) {
      ADD_FAILURE() << "cannot copy the program to " << qPrintable(appName);
      return nullptr;
    }
    return StartProgram(program, arguments);
  }

  // Starts `program` as it is, in the test's private home.
  QProcess* StartProgram(const QString& program, const QStringList& arguments = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), Path("home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path("config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), Path("data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), Path("cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path("runtime"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (!platformTheme_.isEmpty()) env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), platformTheme_);
    if (!displayName_.isEmpty()) {
      env.insert(QStringLiteral("DISPLAY"), displayName_);
      env.remove(QStringLiteral("XAUTHORITY"));
    }
    // The web engine refuses to run its sandbox as root.
    if (::geteuid() == 0) env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    auto run = std::make_unique<QProcess>();
    run->setProcessEnvironment(env);
    run->setWorkingDirectory(Path("home"));
    run->setProcessChannelMode(QProcess::MergedChannels);
    run->setProgram(program);
    run->setArguments(arguments);
    run->start();
    if (!run->waitForStarted(10000)) {
      ADD_FAILURE() << "cannot start " << qPrintable(program) << ": " << qPrintable(run->errorString());
      return nullptr;
    }
    runs_.push_back(std::move(run));
    return runs_.back().get();
  }

  // A started program and its main window (0 when it did not show).
  struct Started {
    QProcess* run = nullptr;
    ::Window window = 0;
  };
  // What StartShown waits for after the window.
  enum class Page {
    NotAwaited,  // the window only
    Expected,    // the page drawn in it; a failure is recorded and the test goes on
    Required,    // the page drawn in it; without it the window is returned as 0
  };

  // Starts `appName` (with `arguments`, as a copy of `executable`) and waits
  // for its window titled `title` (the name when empty) and, as `page` says,
  // for the page drawn in it. Failures are recorded at the caller's line; a
  // window of 0 says the test cannot go on.
  Started StartShown(const QString& appName, Page page = Page::Expected, const QString& title = {},
                     const QStringList& arguments = {},
                     const QString& executable = QStringLiteral(QUILLON_EXECUTABLE),
                     std::source_location where = std::source_location::current()) {
    const ::testing::ScopedTrace trace(where.file_name(), int(where.line()), "started here");
    return Shown(Start(appName, arguments, executable), title.isEmpty() ? appName : title, page);
  }

  // The same for `program` started as it is.
  Started StartProgramShown(const QString& program, const QString& title, Page page = Page::Expected,
                            std::source_location where = std::source_location::current()) {
    const ::testing::ScopedTrace trace(where.file_name(), int(where.line()), "started here");
    return Shown(StartProgram(program), title, page);
  }

  // The program's top-level window once it is mapped with `title`.
  ::Window WaitForWindow(QProcess* run, const QString& title) {
    ::Window found = 0;
    WaitUntil(
        [&] {
          if (run->state() == QProcess::NotRunning) return true;
          found = x_->FindViewable(title, run->processId());
          return found != 0;
        },
        kStartTimeoutMs);
    EXPECT_NE(found, 0UL) << "no window titled \"" << qPrintable(title) << "\" appeared"
                          << (run->state() == QProcess::NotRunning ? " (the program ended)" : "");
    return found;
  }

  // Waits until the page colour fills nearly all of the window below
  // `menuBarHeight`; returns the final share of samples that show it.
  double WaitForPage(::Window w, int menuBarHeight) {
    double share = 0;
    WaitUntil(
        [&] {
          const auto g = x_->GeometryOf(w);
          if (!g) return false;
          share = ColourShare(*x_, {g->x, g->y + menuBarHeight, g->width, g->height - menuBarHeight}, kPageColour,
                              16, 12);
          return share >= 0.95;
        },
        kStartTimeoutMs);
    return share;
  }

  Started Shown(QProcess* run, const QString& title, Page page) {
    if (!run) return {};
    const ::Window w = WaitForWindow(run, title);
    if (!w || page == Page::NotAwaited) return {run, w};
    const double share = WaitForPage(w, kMaxMenuBar);
    if (share >= 0.95) return {run, w};
    ADD_FAILURE() << "the page is not drawn in the window (" << share << " of the samples show it)";
    return {run, page == Page::Required ? ::Window(0) : w};
  }

  // The menu bar is drawn above the page, and the page starts right below it.
  // The engine may show one blank frame shortly after its first paint, so
  // the strip below the menu bar is watched for a moment, not sampled once.
  void ExpectMenuBarAbovePage(::Window w, int menuBarHeight) {
    const auto g = x_->GeometryOf(w);
    ASSERT_TRUE(g);
    EXPECT_EQ(ColourShare(*x_, {g->x, g->y + 2, g->width, menuBarHeight - 4}, kPageColour, 32, 3), 0.0)
        << "the page colour shows where the menu bar should be";
    double below = 0;
    WaitUntil(
        [&] {
          below = ColourShare(*x_, {g->x + 4, g->y + menuBarHeight + 1, g->width - 8, 3}, kPageColour, 32, 3);
          return below >= 0.95;
        },
        2000);
    EXPECT_GE(below, 0.95) << "the page does not start right below the menu bar";
  }

  // Exit status and code once the process ended; fails if it does not end.
  void ExpectCleanExit(QProcess* run) {
    const bool ended = WaitUntil([&] { return run->state() == QProcess::NotRunning; }, kExitTimeoutMs);
    ASSERT_TRUE(ended) << "the program did not quit";
    EXPECT_EQ(run->exitStatus(), QProcess::NormalExit) << "the program crashed";
    EXPECT_EQ(run->exitCode(), 0);
  }

  // Starts `app` without preferences, lets the window system move and/or
  // resize its window (`content` is the size below the menu bar), closes
  // it and returns the lines of the preferences file it leaves.
  QStringList SavedAfterWindowSystemChange(const QString& app, std::optional<QPoint> moveTo,
                                           std::optional<QSize> content) {
    QFile::remove(PrefsFile(app));
    const auto [run, w] = StartShown(app);
    if (!w) return {};
    const auto before = x_->GeometryOf(w);
    if (!before) return {};
    const int menuBar = before->height - 640;
    std::optional<QSize> size;
    if (content) size = QSize(content->width(), content->height() + menuBar);
    x_->Configure(w, moveTo, size);
    if (size) {
      // Drawn anew to the new edges: the program has taken the new size.
      EXPECT_GE(WaitForPage(w, kMaxMenuBar), 0.95) << "the page does not follow the window's new size";
    } else {
      // A move shows nothing on the screen; give the program time to hear of it.
      WaitUntil([] { return false; }, 1000);
    }
    x_->RequestClose(w);
    ExpectCleanExit(run);
    return ReadLines(PrefsFile(app));
  }

  static inline Display* display_ = nullptr;
  static inline EndToEnd* current_ = nullptr;
  std::unique_ptr<X> x_;
  QTemporaryDir root_;
  PageServer server_;
  std::vector<std::unique_ptr<QProcess>> runs_;
  // The test's own display, when it uses one, and the display its programs
  // start on (empty: the suite's).
  std::unique_ptr<PrivateDisplay> private_;
  QString displayName_;
  // The Qt platform theme of the test's programs (empty: as the system has it).
  QString platformTheme_;
};


}  // namespace e2e
