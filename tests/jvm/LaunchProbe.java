import java.lang.management.ManagementFactory;
import java.nio.charset.Charset;

import com.sun.management.HotSpotDiagnosticMXBean;
import com.sun.management.VMOption;

// Shows the launch tests what a launched program sees. The first argument
// names what to show or do; the rest are its operands.
public class LaunchProbe {
    public static void main(String[] args) throws Exception {
        String what = args.length == 0 ? "hello" : args[0];
        switch (what) {
        case "hello":
            System.out.println("probe: hello");
            break;
        case "args":
            showArguments(args);
            break;
        case "props":
            for (int i = 1; i < args.length; i++) {
                System.out.println(args[i] + "=" + System.getProperty(args[i]));
            }
            break;
        case "memory":
            System.out.println("maxMemory=" + Runtime.getRuntime().maxMemory());
            System.out.println("totalMemory=" + Runtime.getRuntime().totalMemory());
            break;
        case "vmoptions":
            showVmOptions(args);
            break;
        case "gc":
            System.gc();
            System.out.println("probe: collected");
            break;
        case "throw":
            throw new IllegalStateException("probe failure");
        case "thread":
            // Said first, so the order of the two lines is fixed.
            System.out.println("probe: main returned");
            startLateThread();
            break;
        case "opens":
            showWhetherOpened();
            break;
        case "load":
            for (int i = 1; i < args.length; i++) {
                Class<?> loaded = Class.forName(args[i]);
                System.out.println("loaded " + args[i] + " from "
                        + loaded.getProtectionDomain().getCodeSource().getLocation().getPath());
            }
            break;
        case "fill":
            fillDisk(args[1]);
            break;
        case "input":
            // Ends with status 4 when nothing was given to read.
            int length = 0;
            for (int got; (got = System.in.read(new byte[4096])) > 0;) {
                length += got;
            }
            System.out.println("probe: read " + length + " bytes");
            if (length == 0) {
                System.exit(4);
            }
            break;
        case "exit":
            System.exit(Integer.parseInt(args[1]));
            break;
        case "exit-times":
            exitTimes(args[1], Integer.parseInt(args[2]), Integer.parseInt(args[3]));
            break;
        default:
            System.out.println("probe: unknown request " + what);
        }
    }

    // Writes the file until its disk is full; it stays, so the disk is
    // still full when the VM ends.
    private static void fillDisk(String path) throws Exception {
        java.io.File file = new java.io.File(path);
        try (java.io.FileOutputStream out = new java.io.FileOutputStream(file)) {
            byte[] block = new byte[1 << 20];
            while (true) {
                out.write(block);
            }
        } catch (java.io.IOException full) {
            System.out.println("probe: disk full");
        }
    }

    // Each argument as its UTF-16 code units, so the test sees exactly how
    // the bytes were decoded.
    private static void showArguments(String[] args) {
        System.out.println("charset=" + Charset.defaultCharset().name());
        for (int i = 1; i < args.length; i++) {
            StringBuilder line = new StringBuilder("arg:");
            for (int j = 0; j < args[i].length(); j++) {
                line.append(String.format(" %04X", (int) args[i].charAt(j)));
            }
            System.out.println(line);
        }
    }

    private static void showVmOptions(String[] args) {
        HotSpotDiagnosticMXBean bean =
                ManagementFactory.getPlatformMXBean(HotSpotDiagnosticMXBean.class);
        for (int i = 1; i < args.length; i++) {
            VMOption option = bean.getVMOption(args[i]);
            System.out.println(args[i] + "=" + option.getValue() + " " + option.getOrigin());
        }
    }

    // A private field of java.lang: reachable only when the launch opens
    // the package (from Java 9 on).
    private static void showWhetherOpened() {
        try {
            java.lang.reflect.Field value = String.class.getDeclaredField("value");
            value.setAccessible(true);
            System.out.println("opens=yes");
        } catch (NoSuchFieldException | RuntimeException e) {
            System.out.println("opens=no " + e.getClass().getName());
        }
    }

    private static void startLateThread() {
        Thread late = new Thread(() -> {
            try {
                Thread.sleep(300);
            } catch (InterruptedException e) {
                return;
            }
            System.out.println("probe: thread finished");
        });
        late.setDaemon(false);
        late.start();
    }

    // Counts the runs in the counter file and ends the first times of them
    // with status; a later run returns from main.
    private static void exitTimes(String counter, int status, int times) throws Exception {
        java.nio.file.Path path = java.nio.file.Paths.get(counter);
        int runs = 1;
        if (java.nio.file.Files.exists(path)) {
            byte[] bytes = java.nio.file.Files.readAllBytes(path);
            runs += Integer.parseInt(new String(bytes, "UTF-8").trim());
        }
        java.nio.file.Files.write(path, Integer.toString(runs).getBytes("UTF-8"));
        System.out.println("probe: run " + runs);
        if (runs <= times) {
            System.exit(status);
        }
    }
}
