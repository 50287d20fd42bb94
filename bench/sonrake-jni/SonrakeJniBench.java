import com.vexmar.fft.FFT;
import com.vexmar.samplefile.NativeAudioDecoderMethod;
import com.vexmar.samplefile.NativeAudioFrameReader;

/**
 * sonrake through JNI, as the application reads: whole files as interleaved floats with
 * readRequiredInterleavedFloatFrames in 4096-frame calls, and 1024-point forward FFTs.
 *   read FILE ROUNDS       -> best seconds per pass into a 4096-frame array, then best seconds
 *                             per pass into one array holding the whole file
 *   fft CALLS ROUNDS       -> best nanoseconds per transform
 */
public final class SonrakeJniBench {
    private SonrakeJniBench() {}

    static double checksum;

    static long methodFor(String path) {
        long[] methods = NativeAudioDecoderMethod.getAllDecoderPointers();
        for (long method : methods)
            if (NativeAudioDecoderMethod.supportsFileName(method, path))
                return method;
        throw new IllegalArgumentException("no decoder for " + path);
    }

    /** One pass over the file; `whole` receives every frame at its place when not null. */
    static double readOnce(String path, float[] whole) throws Exception {
        long start = System.nanoTime();
        long reader = NativeAudioDecoderMethod.open(methodFor(path), path, 0);
        try {
            int channels = NativeAudioFrameReader.getChannelCount(reader);
            long frames = NativeAudioFrameReader.getFrameCount(reader);
            float[] block = whole != null ? whole : new float[4096 * channels];
            for (long done = 0; done < frames;) {
                int n = (int) Math.min(4096, frames - done);
                int offset = whole != null ? (int) (done * channels) : 0;
                NativeAudioFrameReader.readRequiredInterleavedFloatFrames(reader, block, offset, n);
                checksum += block[offset];
                done += n;
            }
        } finally {
            NativeAudioFrameReader.close(reader);
        }
        return (System.nanoTime() - start) * 1e-9;
    }

    public static void main(String[] args) throws Exception {
        int rounds = Integer.parseInt(args[2]);
        if (args[0].equals("read")) {
            String path = args[1];
            double small = Double.MAX_VALUE;
            double large = Double.MAX_VALUE;
            long reader = NativeAudioDecoderMethod.open(methodFor(path), path, 0);
            long frames = NativeAudioFrameReader.getFrameCount(reader);
            int channels = NativeAudioFrameReader.getChannelCount(reader);
            NativeAudioFrameReader.close(reader);
            float[] whole = new float[Math.toIntExact(frames * channels)];
            readOnce(path, null);  // warms up the compiler and the page cache
            for (int r = 0; r < rounds; r++) {
                small = Math.min(small, readOnce(path, null));
                large = Math.min(large, readOnce(path, whole));
            }
            System.out.printf("%.6f %.6f%n", small, large);
        } else {
            long calls = Long.parseLong(args[1]);
            float[] input = new float[1024];
            float[] output = new float[1026];
            for (int i = 0; i < 1024; i++)
                input[i] = ((i * 7919) % 2000) / 1000f - 1f;
            double best = Double.MAX_VALUE;
            for (int r = 0; r < rounds + 1; r++) {
                long start = System.nanoTime();
                for (long i = 0; i < calls; i++) {
                    FFT.forward(input, output);
                    input[(int) (i & 1023)] += output[2] * 1e-9f;
                }
                double t = (double) (System.nanoTime() - start) / calls;
                if (r > 0)
                    best = Math.min(best, t);
            }
            checksum = output[0];
            System.out.printf("%.1f%n", best);
        }
        System.err.println("checksum " + checksum);
    }
}
