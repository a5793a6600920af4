import java.awt.Dimension;
import java.awt.SplashScreen;

// Says whether the program was handed a splash screen and its size, then
// closes it; with an argument, first waits until told on standard input.
public class SplashProbe {
    public static void main(String[] args) throws Exception {
        SplashScreen splash = SplashScreen.getSplashScreen();
        if (splash == null) {
            System.out.println("splash: none");
            System.exit(0);
        }
        Dimension size = splash.getSize();
        System.out.println("splash: " + size.width + "x" + size.height);
        System.out.flush();
        if (args.length > 0)
            System.in.read();
        splash.close();
        System.out.println("splash closed: " + (SplashScreen.getSplashScreen() == null));
        System.exit(0);
    }
}
