// The C# declaration of the Windows README (class Qpi, taken from the
// README.txt of the package when this is compiled) used as a program does:
// looks up the driver given second for the printer given first.
static class Program
{
    static int Main(string[] args)
    {
        if (args.Length != 2)
            return 64;
        string[] values = Qpi.Lookup(args[0], args[1]);
        if (values == null)
            return 1;
        System.Console.WriteLine(values[0] + " " + values[1]);
        return 0;
    }
}
