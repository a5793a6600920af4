// Packed into jars of its own, for the class path wildcard tests.
public class JarGreeting {
    public static void main(String[] args) {
        System.out.println("greeting from a jar");
    }
}
