package com.vexmar.graphics;

import com.vexmar.graphics.cairo.CairoFontOptions;
import com.vexmar.test.ExternalTools;
import java.io.IOException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/**
 * Small TrueType fonts of boxes with exact edges, made by the generator in graphics/test/support.
 * Build a font with {@link #font}, its glyphs with {@link #glyph}, and write it with {@link #write}.
 */
public final class FixtureFonts {
    private FixtureFonts() {}

    /** DejaVu Sans from Debian, for tests that need a real text font. */
    public static final String DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    /**
     * New font options that leave glyph outlines and advances where the font puts them (no hinting of
     * either), so that box edges stay exact; the caller destroys them.
     */
    public static long exactFontOptions() {
        final int hintStyleNone = 1;
        final int hintMetricsOff = 1;
        long options = CairoFontOptions.createDefault();
        CairoFontOptions.setHintStyle(options, hintStyleNone);
        CairoFontOptions.setHintMetrics(options, hintMetricsOff);
        return options;
    }

    /** A glyph for the code point with the advance and boxes {x0, y0, x1, y1, ...} in font units. */
    public static String glyph(int codePoint, int advance, int... boxes) {
        if (boxes.length % 4 != 0)
            throw new IllegalArgumentException("boxes come in fours");
        StringBuilder json = new StringBuilder();
        json.append(String.format(Locale.ROOT, "{\"codePoint\": %d, \"advance\": %d, \"boxes\": [", codePoint, advance));
        for (int i = 0; i < boxes.length; i += 4) {
            json.append(i == 0 ? "" : ", ").append(String.format(Locale.ROOT, "[%d, %d, %d, %d]", boxes[i],
                    boxes[i + 1], boxes[i + 2], boxes[i + 3]));
        }
        return json.append("]}").toString();
    }

    /** A font of the glyphs, with its em size, ascent and descent in font units. */
    public static String font(String family, int unitsPerEm, int ascent, int descent, String... glyphs) {
        return String.format(Locale.ROOT,
                "{\"family\": \"%s\", \"unitsPerEm\": %d, \"ascent\": %d, \"descent\": %d, \"glyphs\": [%s]}",
                family, unitsPerEm, ascent, descent, String.join(", ", glyphs));
    }

    /** Writes the font (one) or a collection of the fonts (several, in that order) to the file. */
    public static Path write(Path file, String... fonts) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>();
        command.add("/usr/bin/python3");
        command.add(System.getProperty("vexmar.graphics.fontgenerator"));
        command.add(file.toString());
        command.addAll(List.of(fonts));
        ExternalTools.runOk(command.toArray(new String[0]));
        return file;
    }
}
