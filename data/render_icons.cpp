// Build-time tool: makes the desktop icon from the logo. The icon is the logo's jelly drop on a dark
// rounded square, written once as SVG (the scalable icon) and then rasterised from that same SVG into
// PNGs of the given sizes, laid out as a hicolor icon theme under the output folder. Not installed.
//
//   render_icons LOGO.svg OUTPUT_DIR SIZE...
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// The drop sits in the logo's first 40 x 40 units, centred on (20, 20); the wordmark starts right of
// x = 47, so a 38-unit box around the centre shows the drop alone.
constexpr std::string_view kIconOpen =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
    "  <title>Squelm</title>\n"
    "  <defs>\n"
    "    <linearGradient id=\"squelm-backdrop\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
    "      <stop offset=\"0\" stop-color=\"#2a2838\"/>\n"
    "      <stop offset=\"1\" stop-color=\"#0c0c12\"/>\n"
    "    </linearGradient>\n"
    "  </defs>\n"
    "  <rect x=\"8\" y=\"8\" width=\"240\" height=\"240\" rx=\"52\" fill=\"url(#squelm-backdrop)\"/>\n"
    "  <svg x=\"40\" y=\"40\" width=\"176\" height=\"176\" viewBox=\"1 1 38 38\">\n";
constexpr std::string_view kIconClose = "  </svg>\n</svg>\n";

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The logo's children: everything between its root element's start tag and its last end tag.
std::optional<std::string_view> logo_body(std::string_view svg) {
    const size_t root = svg.find("<svg");
    if (root == std::string_view::npos) return std::nullopt;
    const size_t body = svg.find('>', root);
    const size_t end = svg.rfind("</svg>");
    if (body == std::string_view::npos || end == std::string_view::npos || end < body) return std::nullopt;
    return svg.substr(body + 1, end - body - 1);
}

bool render_png(const std::string& svg, int size, const fs::path& path) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
    if (handle == nullptr) {
        std::fprintf(stderr, "render_icons: the icon SVG does not parse (%s)\n", error ? error->message : "?");
        if (error) g_error_free(error);
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(size), static_cast<double>(size)};
    bool ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
    if (!ok) {
        std::fprintf(stderr, "render_icons: the icon does not render at %d pixels (%s)\n", size,
                     error ? error->message : "?");
        if (error) g_error_free(error);
    }
    cairo_destroy(cr);
    if (ok && cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "render_icons: %s cannot be written\n", path.c_str());
        ok = false;
    }
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: render_icons LOGO.svg OUTPUT_DIR SIZE...\n");
        return 2;
    }
    const auto logo = read_file(argv[1]);
    if (!logo) {
        std::fprintf(stderr, "render_icons: %s cannot be read\n", argv[1]);
        return 1;
    }
    const auto body = logo_body(*logo);
    if (!body) {
        std::fprintf(stderr, "render_icons: %s has no <svg> root element\n", argv[1]);
        return 1;
    }
    std::string icon(kIconOpen);
    icon.append(*body);
    icon.append(kIconClose);

    const fs::path theme = fs::path(argv[2]) / "hicolor";
    std::error_code made;
    fs::create_directories(theme / "scalable/apps", made);
    {
        std::ofstream out(theme / "scalable/apps/squelm.svg", std::ios::binary | std::ios::trunc);
        out << icon;
        if (!out.flush()) {
            std::fprintf(stderr, "render_icons: %s cannot be written\n", (theme / "scalable/apps/squelm.svg").c_str());
            return 1;
        }
    }
    for (int i = 3; i < argc; ++i) {
        const std::string_view text(argv[i]);
        int size = 0;
        auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), size);
        if (error != std::errc{} || stop != text.data() + text.size() || size < 1 || size > 4096) {
            std::fprintf(stderr, "render_icons: %s is no icon size\n", argv[i]);
            return 2;
        }
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        fs::create_directories(theme / folder / "apps", made);
        if (!render_png(icon, size, theme / folder / "apps/squelm.png")) return 1;
    }
    return 0;
}
