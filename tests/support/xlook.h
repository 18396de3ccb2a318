#pragma once
// Looks at the windows of a test's X server from inside the test, over a
// connection of its own (libxcb): which top-level windows are on the screen
// under a title, and what one of them shows. A look takes well under a
// millisecond where a tool started for it takes tens, so a window that a
// program shows only for a moment can be caught (see XServer::hold). The
// connection stays open while the object lives.
//
//   twtest::XLook look(x);
//   for (const quint32 w : look.windows(QRegularExpression("^Login$"))) ...
//   const QImage shown = look.image(w);

#include "tests/support/xserver.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace twtest {

class XLook {
public:
    explicit XLook(const XServer& x)
    {
        QByteArray name = QByteArrayLiteral("MIT-MAGIC-COOKIE-1");
        QByteArray cookie = x.cookie();
        xcb_auth_info_t auth{int(name.size()), name.data(), int(cookie.size()), cookie.data()};
        m_c = xcb_connect_to_display_with_auth_info(x.display().toLocal8Bit().constData(), &auth, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_utf8 = atom("UTF8_STRING");
        m_netName = atom("_NET_WM_NAME");
    }
    ~XLook()
    {
        if (m_c)
            xcb_disconnect(m_c);
    }
    XLook(const XLook&) = delete;
    XLook& operator=(const XLook&) = delete;

    bool ok() const { return m_c && !xcb_connection_has_error(m_c) && m_root; }

    // The viewable top-level windows whose title matches, in stacking order
    // from the bottom. A program without a window manager makes its windows
    // children of the root.
    QList<quint32> windows(const QRegularExpression& title)
    {
        QList<quint32> found;
        if (!ok())
            return found;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
        if (!tree)
            return found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int n = xcb_query_tree_children_length(tree);
        // All requests first, then all replies: one round trip.
        QList<xcb_get_window_attributes_cookie_t> states;
        QList<xcb_get_property_cookie_t> netNames, names;
        for (int i = 0; i < n; ++i) {
            states << xcb_get_window_attributes(m_c, children[i]);
            netNames << xcb_get_property(m_c, 0, children[i], m_netName, m_utf8, 0, 1024);
            names << xcb_get_property(m_c, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
        }
        for (int i = 0; i < n; ++i) {
            xcb_get_window_attributes_reply_t* state = xcb_get_window_attributes_reply(m_c, states[i], nullptr);
            const QString netName = text(xcb_get_property_reply(m_c, netNames[i], nullptr), true);
            const QString name = text(xcb_get_property_reply(m_c, names[i], nullptr), false);
            const bool viewable = state && state->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(state);
            if (viewable && (title.match(netName).hasMatch() || title.match(name).hasMatch()))
                found << children[i];
        }
        std::free(tree);
        return found;
    }

    // What the window shows now, as the server holds it; null when the
    // window is gone.
    QImage image(quint32 window)
    {
        if (!ok())
            return QImage();
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr);
        if (!g)
            return QImage();
        const int width = g->width, height = g->height, depth = g->depth;
        std::free(g);
        xcb_get_image_reply_t* r = xcb_get_image_reply(
            m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, quint16(width), quint16(height), ~0u),
            nullptr);
        if (!r)
            return QImage();
        QImage shown;
        // The test server's screens are 24 bits deep, 32 bits a pixel.
        const int length = xcb_get_image_data_length(r);
        if ((depth == 24 || depth == 32) && length >= width * height * 4) {
            shown = QImage(width, height, QImage::Format_RGB32);
            const int stride = length / height;
            for (int y = 0; y < height; ++y)
                std::memcpy(shown.scanLine(y), xcb_get_image_data(r) + y * stride, size_t(width) * 4);
        }
        std::free(r);
        return shown;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, quint16(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }
    static QString text(xcb_get_property_reply_t* r, bool utf8)
    {
        QString t;
        if (r && r->format == 8) {
            const QByteArray bytes(static_cast<const char*>(xcb_get_property_value(r)),
                                   xcb_get_property_value_length(r));
            t = utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
        }
        std::free(r);
        return t;
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
    xcb_atom_t m_netName = XCB_ATOM_NONE;
};

} // namespace twtest
