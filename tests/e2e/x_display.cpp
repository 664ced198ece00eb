/*
 * Serves as the test's own X client over xcb. It finds a program's top-level windows by their
 * _NET_WM_PID, polls until a window is mapped or focused, reads properties and geometry, and
 * copies window pixels into opaque 0xFFRRGGBB grabs. It can also send a window manager's close
 * request, take the window manager's part, and count the resize requests that then arrive. Every
 * method shares the one connection_ and the first screen found at connect time. Each reply goes
 * into a ReplyPtr, so it is freed on every return or throw. configureRequests only sees requests
 * after becomeWindowManager has succeeded.
 */
#include "x_display.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace torvelin::e2e {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// This is the poll interval for the waits below. Each wait tries once before it checks its
// deadline, so a zero timeout still makes one attempt.
constexpr milliseconds kPollStep{10};

// Owns a reply that xcb allocated with malloc.
template <class Reply>
struct ReplyPtr {
  // This is null when a request failed. free(nullptr) does nothing, so a failed reply needs no
  // special case. Copying is deleted so each reply is freed exactly once.
  Reply* reply;
  explicit ReplyPtr(Reply* r) : reply(r) {}
  ~ReplyPtr() { std::free(reply); }
  ReplyPtr(const ReplyPtr&) = delete;
  ReplyPtr& operator=(const ReplyPtr&) = delete;
  Reply* operator->() const { return reply; }
  explicit operator bool() const { return reply != nullptr; }
};

}  // namespace

XDisplay::XDisplay(const std::string& display) {
  // xcb_connect returns a connection object even when it fails. That is why the failed one is
  // still disconnected before the throw.
  connection_ = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(connection_)) {
    xcb_disconnect(connection_);
    throw std::runtime_error("cannot connect to " + display);
  }
  // The first screen in the setup is used. Its root is what viewableWindows, geometry and
  // becomeWindowManager work against.
  screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
}

XDisplay::~XDisplay() { xcb_disconnect(connection_); }

xcb_atom_t XDisplay::atom(const std::string& name) {
  // The second argument, 0, makes the server create the atom if it does not know the name yet.
  ReplyPtr reply(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
      nullptr));
  if (!reply) throw std::runtime_error("cannot intern atom " + name);
  return reply->atom;
}

std::vector<std::uint8_t> XDisplay::property(xcb_window_t window, xcb_atom_t name, xcb_atom_t* type) {
  ReplyPtr reply(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
      nullptr));
  // When there is no reply, `type` is left as it was. Callers preset it to XCB_NONE, so a failed
  // read looks the same as an unset property.
  if (!reply) return {};
  if (type) *type = reply->type;
  const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.reply));
  const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.reply));
  return {data, data + length};
}

std::vector<std::uint32_t> XDisplay::cardinalProperty(xcb_window_t window, const std::string& name) {
  xcb_atom_t type = XCB_NONE;
  const std::vector<std::uint8_t> bytes = property(window, atom(name), &type);
  if (type != XCB_ATOM_CARDINAL) return {};
  // A byte count that is not a multiple of 4 loses its tail here. For example, one 16 x 16 icon
  // gives 2 + 256 = 258 values.
  std::vector<std::uint32_t> values(bytes.size() / sizeof(std::uint32_t));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(std::uint32_t));
  return values;
}

bool XDisplay::isViewable(xcb_window_t window) {
  ReplyPtr reply(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window),
                                                 nullptr));
  return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::vector<xcb_window_t> XDisplay::viewableWindows(pid_t pid) {
  const xcb_atom_t pidAtom = atom("_NET_WM_PID");
  std::vector<xcb_window_t> windows;
  // The tree gives only the root's direct children, bottom to top in stacking order. So only
  // top-level windows are examined.
  ReplyPtr tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen_->root), nullptr));
  if (!tree) return windows;
  const xcb_window_t* children = xcb_query_tree_children(tree.reply);
  const int count = xcb_query_tree_children_length(tree.reply);
  for (int i = 0; i < count; ++i) {
    const xcb_window_t child = children[i];
    xcb_atom_t type = XCB_NONE;
    const std::vector<std::uint8_t> value = property(child, pidAtom, &type);
    // Windows that have no _NET_WM_PID, or a value of any other size, are skipped.
    if (value.size() != sizeof(std::uint32_t)) continue;
    std::uint32_t owner = 0;
    std::memcpy(&owner, value.data(), sizeof owner);
    if (owner == static_cast<std::uint32_t>(pid) && isViewable(child)) windows.push_back(child);
  }
  return windows;
}

std::optional<xcb_window_t> XDisplay::waitForWindow(pid_t pid, milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    // When the process has several viewable windows, the bottom-most one is returned.
    if (const std::vector<xcb_window_t> windows = viewableWindows(pid); !windows.empty()) return windows.front();
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kPollStep);
  }
}

bool XDisplay::waitForFocus(xcb_window_t window, milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    ReplyPtr focus(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    // The focus must be on `window` itself. If a child window holds the focus, it does not count.
    if (focus && focus->focus == window) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollStep);
  }
}

std::optional<std::string> XDisplay::textProperty(xcb_window_t window, const std::string& name) {
  xcb_atom_t type = XCB_NONE;
  const std::vector<std::uint8_t> value = property(window, atom(name), &type);
  // An unset property has type None, so it gives nullopt just as a property of another type does.
  if (type != XCB_ATOM_STRING && type != atom("UTF8_STRING")) return std::nullopt;
  return std::string(value.begin(), value.end());
}

std::optional<SizeHints> XDisplay::normalHints(xcb_window_t window) {
  xcb_atom_t type = XCB_NONE;
  const std::vector<std::uint8_t> value = property(window, XCB_ATOM_WM_NORMAL_HINTS, &type);
  // WM_SIZE_HINTS: flags, 4 obsolete fields, then min and max size, all 32 bits.
  constexpr std::size_t kFields = 9;
  // Nine 32-bit fields need 36 bytes. A shorter value is treated as no hints at all.
  if (type != XCB_ATOM_WM_SIZE_HINTS || value.size() < kFields * 4) return std::nullopt;
  std::uint32_t field[kFields];
  std::memcpy(field, value.data(), sizeof field);
  // These are the program-specified minimum and maximum size flags of WM_SIZE_HINTS. Whichever
  // flag is clear leaves its two fields at 0.
  constexpr std::uint32_t kMinSize = 1u << 4;
  constexpr std::uint32_t kMaxSize = 1u << 5;
  SizeHints hints;
  if (field[0] & kMinSize) {
    hints.minWidth = static_cast<int>(field[5]);
    hints.minHeight = static_cast<int>(field[6]);
  }
  if (field[0] & kMaxSize) {
    hints.maxWidth = static_cast<int>(field[7]);
    hints.maxHeight = static_cast<int>(field[8]);
  }
  return hints;
}

XDisplay::Geometry XDisplay::geometry(xcb_window_t window) {
  // The width and height exclude the border. The translated origin places the window's top-left
  // corner relative to the root.
  ReplyPtr size(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
  ReplyPtr place(xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window, screen_->root, 0, 0), nullptr));
  if (!size || !place) throw std::runtime_error("no geometry for the window");
  return {place->dst_x, place->dst_y, size->width, size->height};
}

Grab XDisplay::grab(xcb_window_t window, int width, const std::vector<int>& rows) {
  // All requests first, then the replies: one round trip however many rows.
  std::vector<xcb_get_image_cookie_t> cookies;
  cookies.reserve(rows.size());
  for (const int y : rows) {
    // Each row is its own one-pixel-high request over all planes (~0u). Every request is sent
    // before any reply is awaited.
    cookies.push_back(xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, static_cast<std::int16_t>(y),
                                    static_cast<std::uint16_t>(width), 1, ~0u));
  }
  const auto rowPixels = static_cast<std::size_t>(width);
  Grab grab{width, rows, std::vector<std::uint32_t>(rowPixels * rows.size())};
  bool complete = true;
  for (std::size_t i = 0; i < cookies.size(); ++i) {
    ReplyPtr image(xcb_get_image_reply(connection_, cookies[i], nullptr));
    // Depth 24 comes as 32 bits a pixel, least significant byte first: B G R x.
    if (!image || image->depth != 24 ||
        static_cast<std::size_t>(xcb_get_image_data_length(image.reply)) != rowPixels * 4) {
      complete = false;  // still collect the other replies
      continue;
    }
    // The bytes B G R x land as 0xxxRRGGBB in a little-endian uint32.
    std::memcpy(&grab.pixels[i * rowPixels], xcb_get_image_data(image.reply), rowPixels * 4);
  }
  if (!complete) throw std::runtime_error("cannot read the window's pixels");
  // The fourth byte is padding. Forcing it to FF gives every pixel the opaque 0xFFRRGGBB form that
  // Grab promises.
  for (std::uint32_t& pixel : grab.pixels) pixel |= 0xFF000000u;
  return grab;
}

namespace {

// One channel of a pixel, from its mask, scaled to 0-255.
std::uint32_t channel(std::uint32_t pixel, std::uint32_t mask) {
  // ctz of 0 is undefined, so an empty mask yields 0 before the shift is reached.
  if (mask == 0) return 0;
  const std::uint32_t largest = mask >> __builtin_ctz(mask);
  // For mask 0xF800 the largest value is 31. Raw 31 gives 31 * 255 / 31 = 255, and raw 16 gives
  // 4080 / 31 = 131.
  return ((pixel & mask) >> __builtin_ctz(mask)) * 255u / largest;
}

}  // namespace

Grab XDisplay::grabAnyDepth(xcb_window_t window, int width, int height) {
  ReplyPtr image(xcb_get_image_reply(
      connection_,
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height), ~0u),
      nullptr));
  if (!image) throw std::runtime_error("cannot read the window's pixels");
  const xcb_visualtype_t* visual = nullptr;
  // The visual is looked up by the reply's visual id. The outer loop stops at the first depth
  // where it is found.
  for (auto depths = xcb_screen_allowed_depths_iterator(screen_); depths.rem != 0 && !visual; xcb_depth_next(&depths)) {
    for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem != 0; xcb_visualtype_next(&v)) {
      if (v.data->visual_id == image->visual) visual = v.data;
    }
  }
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  int bitsPerPixel = 0;
  // The bits per pixel come from the pixmap format of the image's depth; depth 24 commonly uses
  // 32.
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem != 0; xcb_format_next(&formats)) {
    if (formats.data->depth == image->depth) bitsPerPixel = formats.data->bits_per_pixel;
  }
  // Only TrueColor visuals are read, with whole-byte pixels of at most 32 bits in LSB-first order.
  // These are the cases the byte loop below handles.
  if (visual == nullptr || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || bitsPerPixel % 8 != 0 ||
      bitsPerPixel == 0 || bitsPerPixel > 32 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
    throw std::runtime_error("not a TrueColor window this grab can read");
  }
  const int bytesPerPixel = bitsPerPixel / 8;
  // The stride is derived from the total length, so any scanline padding is skipped.
  const auto rowBytes = static_cast<std::size_t>(xcb_get_image_data_length(image.reply) / height);
  const std::uint8_t* data = xcb_get_image_data(image.reply);
  Grab grab{width, {}, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))};
  for (int y = 0; y < height; ++y) {
    grab.rows.push_back(y);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* at = data + static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x * bytesPerPixel);
      std::uint32_t pixel = 0;
      // The bytes are assembled LSB first. For example, the bytes 1F F8 of a 16-bit pixel give
      // 0xF81F.
      for (int b = bytesPerPixel - 1; b >= 0; --b) pixel = pixel << 8 | at[b];
      grab.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          0xFF000000u | channel(pixel, visual->red_mask) << 16 | channel(pixel, visual->green_mask) << 8 |
          channel(pixel, visual->blue_mask);
    }
  }
  return grab;
}

void XDisplay::sendCloseRequest(xcb_window_t window) {
  // The event starts zeroed, so unused data words and the padding go out as zeros.
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  // Format 32 marks data as 32-bit words. Word 0 is the protocol atom and word 1 a timestamp.
  event.format = 32;
  event.window = window;
  event.type = atom("WM_PROTOCOLS");
  event.data.data32[0] = atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  char wire[32];
  static_assert(sizeof event == sizeof wire);
  std::memcpy(wire, &event, sizeof wire);
  // With an empty event mask, the server delivers the event to the client that created `window`,
  // which is the program.
  xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, wire);
  xcb_flush(connection_);
}

bool XDisplay::becomeWindowManager() {
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
  // Only one client at a time may select SubstructureRedirect on the root. A second attempt fails
  // with an error, which the checked request reports here.
  xcb_generic_error_t* error =
      xcb_request_check(connection_, xcb_change_window_attributes_checked(connection_, screen_->root,
                                                                          XCB_CW_EVENT_MASK, &mask));
  std::free(error);
  return error == nullptr;
}

void XDisplay::resize(xcb_window_t window, int width, int height) {
  const std::uint32_t size[] = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
  // The redirect applies only to other clients. So this connection's own configure request is
  // carried out at once, even after becomeWindowManager.
  xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  xcb_flush(connection_);
}

int XDisplay::configureRequests(xcb_window_t window, milliseconds span) {
  int requests = 0;
  // The loop always runs for the whole `span`; it does not stop at the first request.
  for (const Clock::time_point end = Clock::now() + span; Clock::now() < end;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      // The mask 0x7f clears the bit that marks sent events. Events of every kind are drained and
      // freed, but only this window's ConfigureRequests are counted.
      if ((event->response_type & 0x7f) == XCB_CONFIGURE_REQUEST &&
          reinterpret_cast<const xcb_configure_request_event_t*>(event)->window == window) {
        ++requests;
      }
      std::free(event);
    }
    std::this_thread::sleep_for(kPollStep);
  }
  return requests;
}

}  // namespace torvelin::e2e
