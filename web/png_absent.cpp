// The PNG writer's library calls, for the web page, which has no libpng: Emscripten's copy
// would be downloaded at build time, and the page never writes a picture file. Creating the
// writer fails, so write_png returns false without reaching the other calls; they exist only
// to link.
#include <png.h>

png_structp png_create_write_struct(png_const_charp, png_voidp, png_error_ptr, png_error_ptr) { return nullptr; }
png_infop png_create_info_struct(png_const_structrp) { return nullptr; }
void png_destroy_write_struct(png_structpp, png_infopp) {}
jmp_buf* png_set_longjmp_fn(png_structrp, png_longjmp_ptr, size_t) { return nullptr; }
void png_init_io(png_structrp, png_FILE_p) {}
void png_set_IHDR(png_const_structrp, png_inforp, png_uint_32, png_uint_32, int, int, int, int, int) {}
void png_set_PLTE(png_structrp, png_inforp, png_const_colorp, int) {}
void png_set_pHYs(png_const_structrp, png_inforp, png_uint_32, png_uint_32, int) {}
void png_set_packing(png_structrp) {}
void png_write_info(png_structrp, png_const_inforp) {}
void png_write_row(png_structrp, png_const_bytep) {}
void png_write_end(png_structrp, png_inforp) {}
