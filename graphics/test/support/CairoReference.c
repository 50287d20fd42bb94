/* The reference for glimrel's pixels: runs a drawing script with plain cairo on a transparent
 * ARGB32 image surface, writes each query's answer to standard output, one per line, and the
 * pixels (cairo's rows, without padding) to the file named.
 *
 * Usage: cairo-reference WIDTH HEIGHT SCRIPT_FILE PIXEL_FILE
 *
 * One step per line: a name, then numbers (any form strtod reads). The names are those of the
 * CairoGraphicsOutput and CairoMeshPattern natives the Java side runs for the same step:
 *   arc, arcNegative (xc yc radius angle1 angle2); rectangle (x y width height); moveTo, lineTo (x y);
 *   newPath; newSubPath; closePath; fill; fillPreserve; stroke; clip; paint; save; restore; setFillRule (rule);
 *   setLineWidth (width); setLineCap (cap); setDash (offset dash...); setColor (red green blue alpha);
 *   translate, scale (x y); rotate (angle); setTolerance (tolerance);
 *   isInFill, isInStroke (x y): writes "true" or "false";
 *   meshBegin; meshMoveTo, meshLineTo (x y); meshCurveTo (x1 y1 x2 y2 x3 y3);
 *   meshCorner (corner red green blue alpha); meshEnd; setMesh: the mesh built so far as the source.
 * An unknown step or a wrong count of numbers ends the program with status 2. */
#include <cairo.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { MOST_NUMBERS = 64 };

static void fail(char const* what, char const* line) {
    fprintf(stderr, "cairo-reference: %s: %s\n", what, line);
    exit(2);
}

static void answer(cairo_bool_t yes) { printf("%s\n", yes ? "true" : "false"); }

int main(int argc, char** argv) {
    if (argc != 5)
        fail("usage", "cairo-reference WIDTH HEIGHT SCRIPT_FILE PIXEL_FILE");
    FILE* script = fopen(argv[3], "r");
    if (!script)
        fail("cannot read", argv[3]);
    int const width = atoi(argv[1]), height = atoi(argv[2]);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_pattern_t* mesh = cairo_pattern_create_mesh();

    char line[4096];
    while (fgets(line, sizeof line, script)) {
        line[strcspn(line, "\n")] = 0;
        char name[32];
        int used = 0;
        if (sscanf(line, "%31s%n", name, &used) != 1)
            continue;
        double n[MOST_NUMBERS];
        int count = 0;
        for (char* at = line + used;;) {
            char* end;
            double const value = strtod(at, &end);
            if (end == at)
                break;
            if (count == MOST_NUMBERS)
                fail("too many numbers", line);
            n[count++] = value;
            at = end;
        }
#define STEP(text, numbers) (strcmp(name, text) == 0 && (count == (numbers) || (fail("numbers", line), 0)))
        if (STEP("arc", 5))
            cairo_arc(cr, n[0], n[1], n[2], n[3], n[4]);
        else if (STEP("arcNegative", 5))
            cairo_arc_negative(cr, n[0], n[1], n[2], n[3], n[4]);
        else if (STEP("rectangle", 4))
            cairo_rectangle(cr, n[0], n[1], n[2], n[3]);
        else if (STEP("moveTo", 2))
            cairo_move_to(cr, n[0], n[1]);
        else if (STEP("lineTo", 2))
            cairo_line_to(cr, n[0], n[1]);
        else if (STEP("newPath", 0))
            cairo_new_path(cr);
        else if (STEP("newSubPath", 0))
            cairo_new_sub_path(cr);
        else if (STEP("closePath", 0))
            cairo_close_path(cr);
        else if (STEP("fill", 0))
            cairo_fill(cr);
        else if (STEP("fillPreserve", 0))
            cairo_fill_preserve(cr);
        else if (STEP("stroke", 0))
            cairo_stroke(cr);
        else if (STEP("clip", 0))
            cairo_clip(cr);
        else if (STEP("paint", 0))
            cairo_paint(cr);
        else if (STEP("save", 0))
            cairo_save(cr);
        else if (STEP("restore", 0))
            cairo_restore(cr);
        else if (STEP("setFillRule", 1))
            cairo_set_fill_rule(cr, (cairo_fill_rule_t)n[0]);
        else if (STEP("setLineWidth", 1))
            cairo_set_line_width(cr, n[0]);
        else if (STEP("setLineCap", 1))
            cairo_set_line_cap(cr, (cairo_line_cap_t)n[0]);
        else if (strcmp(name, "setDash") == 0 && count >= 1)
            cairo_set_dash(cr, n + 1, count - 1, n[0]);
        else if (STEP("setColor", 4))
            cairo_set_source_rgba(cr, n[0], n[1], n[2], n[3]);
        else if (STEP("translate", 2))
            cairo_translate(cr, n[0], n[1]);
        else if (STEP("scale", 2))
            cairo_scale(cr, n[0], n[1]);
        else if (STEP("rotate", 1))
            cairo_rotate(cr, n[0]);
        else if (STEP("setTolerance", 1))
            cairo_set_tolerance(cr, n[0]);
        else if (STEP("isInFill", 2))
            answer(cairo_in_fill(cr, n[0], n[1]));
        else if (STEP("isInStroke", 2))
            answer(cairo_in_stroke(cr, n[0], n[1]));
        else if (STEP("meshBegin", 0))
            cairo_mesh_pattern_begin_patch(mesh);
        else if (STEP("meshMoveTo", 2))
            cairo_mesh_pattern_move_to(mesh, n[0], n[1]);
        else if (STEP("meshLineTo", 2))
            cairo_mesh_pattern_line_to(mesh, n[0], n[1]);
        else if (STEP("meshCurveTo", 6))
            cairo_mesh_pattern_curve_to(mesh, n[0], n[1], n[2], n[3], n[4], n[5]);
        else if (STEP("meshCorner", 5))
            cairo_mesh_pattern_set_corner_color_rgba(mesh, (unsigned int)n[0], n[1], n[2], n[3], n[4]);
        else if (STEP("meshEnd", 0))
            cairo_mesh_pattern_end_patch(mesh);
        else if (STEP("setMesh", 0))
            cairo_set_source(cr, mesh);
        else
            fail("unknown step", line);
#undef STEP
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
            fail(cairo_status_to_string(cairo_status(cr)), line);
    }

    cairo_surface_flush(surface);
    fclose(script);
    FILE* out = fopen(argv[4], "wb");
    if (!out)
        fail("cannot write", argv[4]);
    unsigned char const* data = cairo_image_surface_get_data(surface);
    int const stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; y++)
        fwrite(data + (size_t)y * stride, 4, (size_t)width, out);
    if (fclose(out) != 0)
        fail("cannot write", argv[4]);
    cairo_pattern_destroy(mesh);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return 0;
}
