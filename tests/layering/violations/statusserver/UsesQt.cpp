#include <QtNetwork/QTcpServer>
