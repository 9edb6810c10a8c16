// The cairo functions the platform calls, each opening libcairo.so.2 on the first call
// (platform/com/lazy_library.h): a session that draws no picture never loads cairo or the X11 and
// font libraries it needs. Declared hidden, so they serve libplatform.so alone.
#pragma GCC visibility push(hidden)
#include <cairo-svg.h>
#include <cairo.h>
#pragma GCC visibility pop

#include "platform/com/lazy_library.h"

namespace {
// The soname with its major version. Every forwarder below passes this same text, and after the
// first call dlopen hands back the library already loaded.
constexpr const char* kCairo = "libcairo.so.2";
}  // namespace

// The name once, as the function and as its text.
#define VELK_CAIRO(name, ...) return velk::lazy::Call<&name>(kCairo, #name, __VA_ARGS__)

extern "C" {

// VELK_CAIRO expands to return velk::lazy::Call<&cairo_arc>(kCairo, "cairo_arc", cr, ...). Inside
// this definition &cairo_arc names the forwarder itself, so the address looked up is cast to this
// exact signature. The first call to cairo_arc opens the library and looks up the name; later
// calls go straight through the pointer that Call keeps for this F alone.
void cairo_arc(cairo_t* cr, double xc, double yc, double radius, double angle1, double angle2) {
  VELK_CAIRO(cairo_arc, cr, xc, yc, radius, angle1, angle2);
}
// A void forwarder may return a void call, so one macro serves forwarders with and without a
// result.
void cairo_clip(cairo_t* cr) { VELK_CAIRO(cairo_clip, cr); }
void cairo_close_path(cairo_t* cr) { VELK_CAIRO(cairo_close_path, cr); }
// dlsym on the library's own handle searches that library and what it loads, not the process's
// global names. It therefore finds cairo's cairo_create and not this hidden definition.
cairo_t* cairo_create(cairo_surface_t* target) { VELK_CAIRO(cairo_create, target); }
// Pointers pass through untouched: what cairo_create or a surface constructor returned comes back
// here to the real library.
void cairo_destroy(cairo_t* cr) { VELK_CAIRO(cairo_destroy, cr); }
void cairo_fill(cairo_t* cr) { VELK_CAIRO(cairo_fill, cr); }
void cairo_fill_preserve(cairo_t* cr) { VELK_CAIRO(cairo_fill_preserve, cr); }
// When libcairo.so.2 or the symbol is missing, this first call ends the process with status 127
// instead of returning a null surface.
cairo_surface_t* cairo_image_surface_create(cairo_format_t format, int width, int height) {
  VELK_CAIRO(cairo_image_surface_create, format, width, height);
}
cairo_surface_t* cairo_image_surface_create_for_data(unsigned char* data, cairo_format_t format,
                                                     int width, int height, int stride) {
  VELK_CAIRO(cairo_image_surface_create_for_data, data, format, width, height, stride);
}
void cairo_line_to(cairo_t* cr, double x, double y) { VELK_CAIRO(cairo_line_to, cr, x, y); }
void cairo_move_to(cairo_t* cr, double x, double y) { VELK_CAIRO(cairo_move_to, cr, x, y); }
void cairo_new_path(cairo_t* cr) { VELK_CAIRO(cairo_new_path, cr); }
void cairo_paint(cairo_t* cr) { VELK_CAIRO(cairo_paint, cr); }
void cairo_paint_with_alpha(cairo_t* cr, double alpha) {
  VELK_CAIRO(cairo_paint_with_alpha, cr, alpha);
}
void cairo_pop_group_to_source(cairo_t* cr) { VELK_CAIRO(cairo_pop_group_to_source, cr); }
void cairo_push_group(cairo_t* cr) { VELK_CAIRO(cairo_push_group, cr); }
void cairo_rectangle(cairo_t* cr, double x, double y, double width, double height) {
  VELK_CAIRO(cairo_rectangle, cr, x, y, width, height);
}
void cairo_restore(cairo_t* cr) { VELK_CAIRO(cairo_restore, cr); }
void cairo_rotate(cairo_t* cr, double angle) { VELK_CAIRO(cairo_rotate, cr, angle); }
void cairo_save(cairo_t* cr) { VELK_CAIRO(cairo_save, cr); }
void cairo_scale(cairo_t* cr, double sx, double sy) { VELK_CAIRO(cairo_scale, cr, sx, sy); }
void cairo_select_font_face(cairo_t* cr, const char* family, cairo_font_slant_t slant,
                            cairo_font_weight_t weight) {
  VELK_CAIRO(cairo_select_font_face, cr, family, slant, weight);
}
void cairo_set_antialias(cairo_t* cr, cairo_antialias_t antialias) {
  VELK_CAIRO(cairo_set_antialias, cr, antialias);
}
void cairo_set_dash(cairo_t* cr, const double* dashes, int num_dashes, double offset) {
  VELK_CAIRO(cairo_set_dash, cr, dashes, num_dashes, offset);
}
void cairo_set_fill_rule(cairo_t* cr, cairo_fill_rule_t fill_rule) {
  VELK_CAIRO(cairo_set_fill_rule, cr, fill_rule);
}
void cairo_set_font_size(cairo_t* cr, double size) { VELK_CAIRO(cairo_set_font_size, cr, size); }
void cairo_set_line_width(cairo_t* cr, double width) {
  VELK_CAIRO(cairo_set_line_width, cr, width);
}
void cairo_set_source_rgb(cairo_t* cr, double red, double green, double blue) {
  VELK_CAIRO(cairo_set_source_rgb, cr, red, green, blue);
}
void cairo_set_source_surface(cairo_t* cr, cairo_surface_t* surface, double x, double y) {
  VELK_CAIRO(cairo_set_source_surface, cr, surface, x, y);
}
void cairo_show_text(cairo_t* cr, const char* utf8) { VELK_CAIRO(cairo_show_text, cr, utf8); }
void cairo_stroke(cairo_t* cr) { VELK_CAIRO(cairo_stroke, cr); }
void cairo_surface_destroy(cairo_surface_t* surface) { VELK_CAIRO(cairo_surface_destroy, surface); }
void cairo_surface_finish(cairo_surface_t* surface) { VELK_CAIRO(cairo_surface_finish, surface); }
void cairo_surface_flush(cairo_surface_t* surface) { VELK_CAIRO(cairo_surface_flush, surface); }
cairo_status_t cairo_surface_status(cairo_surface_t* surface) {
  VELK_CAIRO(cairo_surface_status, surface);
}
// write_func is the caller's own function; cairo calls it back with closure while it writes, from
// inside this call.
cairo_status_t cairo_surface_write_to_png_stream(cairo_surface_t* surface,
                                                 cairo_write_func_t write_func, void* closure) {
  VELK_CAIRO(cairo_surface_write_to_png_stream, surface, write_func, closure);
}
// Declared in cairo-svg.h but looked up in the same libcairo.so.2 as the rest, so an SVG export
// loads nothing more than a PNG one.
cairo_surface_t* cairo_svg_surface_create_for_stream(cairo_write_func_t write_func, void* closure,
                                                     double width_in_points,
                                                     double height_in_points) {
  VELK_CAIRO(cairo_svg_surface_create_for_stream, write_func, closure, width_in_points,
             height_in_points);
}
// cairo writes into extents; the forwarder only passes the caller's pointer along.
void cairo_text_extents(cairo_t* cr, const char* utf8, cairo_text_extents_t* extents) {
  VELK_CAIRO(cairo_text_extents, cr, utf8, extents);
}
// As everywhere in this block, C linkage keeps the names unmangled, so they match cairo's
// declarations and the text given to dlsym.
void cairo_translate(cairo_t* cr, double tx, double ty) { VELK_CAIRO(cairo_translate, cr, tx, ty); }
}  // extern "C"
