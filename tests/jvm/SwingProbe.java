import java.awt.GraphicsEnvironment;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.SwingUtilities;

// Opens a small window titled by its first argument, says so once the
// window system has shown it, and ends the program.
public class SwingProbe {
    public static void main(String[] args) throws Exception {
        String title = args.length > 0 ? args[0] : "SwingProbe";
        System.out.println("headless=" + GraphicsEnvironment.isHeadless());
        SwingUtilities.invokeAndWait(() -> {
            JFrame frame = new JFrame(title);
            frame.add(new JLabel("Hello from " + title));
            frame.addWindowListener(new WindowAdapter() {
                @Override
                public void windowOpened(WindowEvent event) {
                    System.out.println("shown: " + frame.getTitle() + " " + frame.isShowing());
                    System.out.flush();
                    System.exit(0);
                }
            });
            frame.pack();
            frame.setVisible(true);
        });
        Thread.sleep(20000);
        System.out.println("never shown");
        System.exit(3);
    }
}
