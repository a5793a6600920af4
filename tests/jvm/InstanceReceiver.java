// The first start of an application of one instance: says it runs, prints
// what each later start hands it, and ends once one hands over "quit".
// "throw" makes the receiver throw, which must not end the program.
public class InstanceReceiver {
    private static final Object lock = new Object();
    private static boolean quit;

    public static void main(String[] args) throws InterruptedException {
        System.out.println("receiver: running");
        synchronized (lock) {
            while (!quit) {
                lock.wait();
            }
        }
        System.out.println("receiver: done");
    }

    public static void openFiles(String[] texts) {
        StringBuilder line = new StringBuilder("received:");
        for (String text : texts) {
            line.append(" [");
            for (int i = 0; i < text.length(); i++) {
                line.append(String.format(i == 0 ? "%04X" : " %04X", (int) text.charAt(i)));
            }
            line.append(']');
        }
        System.out.println(line);
        String last = texts.length > 1 ? texts[texts.length - 1] : "";
        if (last.equals("throw")) {
            throw new IllegalStateException("the receiver refuses");
        }
        if (last.equals("quit")) {
            synchronized (lock) {
                quit = true;
                lock.notifyAll();
            }
        }
    }
}
