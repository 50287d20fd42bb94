import com.vexmar.fft.FFT;
import com.vexmar.samplefile.NativeAudioDecoderMethod;
import com.vexmar.samplefile.NativeAudioFrameReader;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;

/**
 * sonrake through JNI, as the application reads: whole files as interleaved floats with
 * readRequiredInterleavedFloatFrames in 4096-frame calls, and 1024-point forward FFTs.
 *   read FILE ROUNDS       -> best wall and CPU seconds per pass into a 4096-frame array, then
 *                             the same per pass into one array holding the whole file
 *   fft CALLS ROUNDS       -> best wall and CPU nanoseconds per transform
 * CPU time is the calling thread's (user and system), steadier than wall time on a busy machine.
 */
public final class SonrakeJniBench {
    private SonrakeJniBench() {}

    static double checksum;
    static final ThreadMXBean THREADS = ManagementFactory.getThreadMXBean();

    /** Best wall and CPU times of the rounds measured so far. */
    static final class Best {
        double wall = Double.MAX_VALUE;
        double cpu = Double.MAX_VALUE;
        long wallStart;
        long cpuStart;

        void start() {
            wallStart = System.nanoTime();
            cpuStart = THREADS.getCurrentThreadCpuTime();
        }

        void stop(double scale) {
            wall = Math.min(wall, (System.nanoTime() - wallStart) * scale);
            cpu = Math.min(cpu, (THREADS.getCurrentThreadCpuTime() - cpuStart) * scale);
        }
    }

    static long methodFor(String path) {
        long[] methods = NativeAudioDecoderMethod.getAllDecoderPointers();
        for (long method : methods)
            if (NativeAudioDecoderMethod.supportsFileName(method, path))
                return method;
        throw new IllegalArgumentException("no decoder for " + path);
    }

    /** One pass over the file; `whole` receives every frame at its place when not null. */
    static void readOnce(String path, float[] whole) throws Exception {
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
    }

    public static void main(String[] args) throws Exception {
        int rounds = Integer.parseInt(args[2]);
        if (args[0].equals("read")) {
            String path = args[1];
            Best small = new Best();
            Best large = new Best();
            long reader = NativeAudioDecoderMethod.open(methodFor(path), path, 0);
            long frames = NativeAudioFrameReader.getFrameCount(reader);
            int channels = NativeAudioFrameReader.getChannelCount(reader);
            NativeAudioFrameReader.close(reader);
            float[] whole = new float[Math.toIntExact(frames * channels)];
            readOnce(path, null);  // warms up the compiler and the page cache
            for (int r = 0; r < rounds; r++) {
                small.start();
                readOnce(path, null);
                small.stop(1e-9);
                large.start();
                readOnce(path, whole);
                large.stop(1e-9);
            }
            System.out.printf("%.6f %.6f %.6f %.6f%n", small.wall, small.cpu, large.wall, large.cpu);
        } else {
            long calls = Long.parseLong(args[1]);
            float[] input = new float[1024];
            float[] output = new float[1026];
            for (int i = 0; i < 1024; i++)
                input[i] = ((i * 7919) % 2000) / 1000f - 1f;
            Best best = new Best();
            for (int r = 0; r < rounds + 1; r++) {
                best.start();
                for (long i = 0; i < calls; i++) {
                    FFT.forward(input, output);
                    input[(int) (i & 1023)] += output[2] * 1e-9f;
                }
                if (r > 0)  // the first round warms up the compiler
                    best.stop(1.0 / calls);
            }
            checksum = output[0];
            System.out.printf("%.1f %.1f%n", best.wall, best.cpu);
        }
        System.err.println("checksum " + checksum);
    }
}
