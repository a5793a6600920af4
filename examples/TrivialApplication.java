// The class the shipped launch line runs.
public class TrivialApplication {
    public static void main(String[] args) {
        System.out.println("Hello from TrivialApplication, running on Java "
                + System.getProperty("java.version") + ".");
    }
}
